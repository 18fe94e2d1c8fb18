/*
 * Ties the listener, the shared state and one I/O thread into a server. The port is open once
 * `listenOnLoopback` succeeds, but accepting starts only with `serve`. `stop` keeps a fixed order:
 * cancel the contexts, close listener and connections on the I/O thread, end and join that thread,
 * then join the workers.
 */
#include "dashboard/http_server.h"

#include <boost/asio/post.hpp>
#include <exception>
#include <future>
#include <thread>

#include "dashboard/listener.h"
#include "dashboard/server_state.h"
#include "platform/try.h"

namespace pelloquin {

struct HttpServer::Impl {
  explicit Impl(HttpServerOptions options) : state(options), listener(state) {}

  ServerState state;
  // Declared after `state`, from which it is built, and so destroyed before it.
  Listener listener;
  std::thread ioThread;
  std::atomic<bool> stopped{false};
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<HttpServer>> HttpServer::listenOnLoopback(HttpServerOptions options) {
  auto impl = std::make_unique<Impl>(options);
  TRY(impl->listener.open());
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::hostText() const { return impl_->listener.hostText(); }

void HttpServer::serve(HttpHandler& handler, ServingEnd& end) {
  impl_->state.handler = &handler;
  impl_->ioThread = std::thread([impl = impl_.get(), &end] {
    impl->listener.accept();
    Error result;
    try {
      impl->state.ioc.run();
    } catch (const std::exception& e) {
      result = Error::make(std::string("serving failed: ") + e.what());
    }
    end.put(result);
  });
}

void HttpServer::stop() {
  if (!impl_ || impl_->stopped.exchange(true)) return;
  impl_->state.serverContext.cancel();
  // Without `serve` no thread runs the loop, so a posted close would never run and the wait below
  // would hang.
  if (!impl_->ioThread.joinable()) {
    impl_->listener.close();
    return;
  }
  std::promise<void> closed;
  net::post(impl_->state.ioc, [impl = impl_.get(), &closed] {
    impl->listener.close();
    impl->state.closeAll();
    closed.set_value();
  });
  closed.get_future().wait();
  impl_->state.ioc.stop();
  impl_->ioThread.join();
  impl_->state.joinWorkers();
}

}  // namespace pelloquin
