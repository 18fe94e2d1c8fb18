#pragma once
// The loopback HTTP/1.1 server (Boost.Beast on Boost.Asio). One I/O thread
// accepts connections and does all reading and writing; blocking jobs run on
// worker threads (providers and lookups apart), so a slow provider never
// stalls other requests or presence streams. While a job runs its connection is watched, and a
// client that goes away cancels the job's context at once. `stop` closes the listener and every
// connection at once and cancels every context.
//
// Limits: 4 seconds to read a request header (from the connection's start, or
// from the first byte of a later request), idle keep-alive connections closed
// after 30 seconds, request headers over 8192 bytes refused with 431 before
// the handler runs; no limit on the time of a response. The server writes no
// log.
//
// Any local program can connect, so what one client holds stays bounded: at
// most `connectionLimit` connections are open; a new one past the limit
// evicts the connection that has been idle longest (waiting for a request or
// its header; never a presence stream or a request being answered) or, with
// none idle, is closed at once. A connection is closed after a 403 or 404
// refusal, and a request carrying Transfer-Encoding is refused with 400 and
// its connection closed (its body would otherwise be read as a next request).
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
  std::size_t connectionLimit = 1024;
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

  struct Impl;  // defined beside the connections it serves

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelloquin
