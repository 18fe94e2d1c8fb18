#pragma once
// What the listener and the sessions of the loopback server share: its
// options, its I/O context, the handler, the server's context (cancelled by a
// stop), the worker pools, and the table of open connections that the
// connection limit and a stop work on. Everything but the context is touched
// only on the I/O thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include "dashboard/http_server.h"
#include "dashboard/http_types.h"
#include "platform/context.h"

namespace pelloquin {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// What an open connection waits on its client for, and since when. An
// answer the client does not take is the surer sign of a client that holds
// its connection for nothing, so such connections are evicted first.
struct Waiting {
  enum class For { TakingAnAnswer, ARequest };
  For what;
  SteadyClock::time_point since;

  auto operator<=>(const Waiting&) const = default;  // the first to evict is the least
};

// One open connection as the table sees it, whichever session serves it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Nothing while the server works for it, or for a presence stream: only a
  // waiting connection may be evicted.
  virtual std::optional<Waiting> waiting() const = 0;
  // Closes the socket at once and ends whatever the connection was doing.
  virtual void close() = 0;
};

class ServerState {
 public:
  explicit ServerState(HttpServerOptions serverOptions) : options(serverOptions) {}

  const HttpServerOptions options;
  net::io_context ioc{1};
  HttpHandler* handler = nullptr;
  Context serverContext = Context::background().withCancel();

  // Started with their first job, so a launch does not wait for threads.
  net::thread_pool& workersFor(JobKind kind);
  // Running jobs see their cancelled contexts and end promptly; queued ones
  // are dropped.
  void joinWorkers();

  // A connection counts towards the limit from `opened` until `ended`.
  void opened(const std::shared_ptr<Connection>& connection);
  // A presence stream counts towards the connection limit and the stream
  // limit; past the stream limit the oldest stream is closed.
  void openedStream(const std::shared_ptr<Connection>& stream);
  void ended(Connection& connection);
  std::size_t openConnections() const { return connections_.size(); }
  // The waiting connection to evict first, if any is waiting.
  std::shared_ptr<Connection> firstToEvict() const;
  void closeAll();

 private:
  std::optional<net::thread_pool> providerWorkers_;
  std::optional<net::thread_pool> lookupWorkers_;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> connections_;
  std::deque<Connection*> streams_;  // open presence streams, the oldest first
};

}  // namespace pelloquin
