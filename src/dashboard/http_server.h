#pragma once
// The loopback HTTP/1.1 server (Boost.Beast on Boost.Asio). One I/O thread
// accepts connections and does all reading and writing; blocking jobs run on
// worker threads (providers and lookups apart), so a slow provider never
// stalls other requests or presence streams. `stop` closes the listener and
// every connection at once and cancels every context. The server writes no
// log.
//
// Limits (`HttpServerOptions`): `headerTimeout` to read a request header (from
// the connection's start, or from the first byte of a later request), idle
// keep-alive connections closed after `idleTimeout`, request headers over
// `headerLimit` bytes refused with 431 before the handler runs, `writeTimeout`
// to write an answer; no limit on the time of a presence stream. At most
// `connectionLimit` connections are open; past it a new one evicts one that
// waits on its client (see listener.h). At most `presenceLimit` of them are
// presence streams; past it the oldest stream gives way. The pieces: the
// listener, the HTTP session and the presence session, sharing the server's
// state.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "dashboard/http_types.h"
#include "dashboard/serving_end.h"
#include "platform/result.h"

namespace pelloquin {

struct HttpServerOptions {
  std::chrono::milliseconds headerTimeout{4000};
  std::chrono::milliseconds idleTimeout{30000};
  std::size_t headerLimit = 8192;
  // An ordinary answer not taken by the client in this time ends its
  // connection.
  std::chrono::milliseconds writeTimeout{10000};
  std::size_t connectionLimit = 1024;
  // Presence streams are never evicted for another connection, so they
  // have a limit of their own, well below the table: past it the oldest
  // stream is closed, and a page can always be served.
  std::size_t presenceLimit = 64;
  // How long the listener waits before accepting again when the system is
  // out of descriptors or buffers.
  std::chrono::milliseconds acceptBackOff{50};
  // At most one usage request per tool runs at once, so four provider
  // threads never keep one waiting; lookups are quick and share two. More
  // threads than that only contend (measured: 8 shared threads halved the
  // throughput of /api/tools).
  unsigned providerThreads = 4;
  unsigned lookupThreads = 2;
};

class HttpServer {
 public:
  // Opens an IPv4 listener on 127.0.0.1 with a port chosen by the system.
  static Result<std::unique_ptr<HttpServer>> listenOnLoopback(HttpServerOptions options = {});

  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();  // stops first

  // "127.0.0.1:<port>"
  std::string hostText() const;

  // Starts serving on a thread of its own with `handler` (which must outlive
  // the server); when serving ends the result goes into `end`.
  void serve(HttpHandler& handler, ServingEnd& end);

  // Idempotent; safe from any thread but the I/O thread.
  void stop();

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelloquin
