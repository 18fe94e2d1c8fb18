#include "dashboard/listener.h"

#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>

#include "dashboard/http_session.h"
#include "platform/socket_handles.h"

namespace pelloquin {

Error Listener::open() {
  boost::system::error_code ec;
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) keepSocketFromChildren(static_cast<std::uintptr_t>(acceptor_.native_handle()));
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return Error::make("could not listen on 127.0.0.1: " + ec.message(), ec.value());
  return {};
}

std::string Listener::hostText() const {
  boost::system::error_code ec;
  tcp::endpoint local = acceptor_.local_endpoint(ec);
  return "127.0.0.1:" + std::to_string(local.port());
}

void Listener::accept() {
  acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
    onAccept(ec, std::move(socket));
  });
}

void Listener::close() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

void Listener::onAccept(const boost::system::error_code& ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted || ec == net::error::bad_descriptor ||
      !acceptor_.is_open()) {
    return;
  }
  if (ec) {
    // Out of descriptors or a transient failure: try again shortly.
    auto retry = std::make_shared<net::steady_timer>(state_.ioc, std::chrono::milliseconds(50));
    retry->async_wait([this, retry](const boost::system::error_code&) { accept(); });
    return;
  }
  boost::system::error_code ignored;
  if (!roomForAnother()) {
    socket.close(ignored);
  } else {
    keepSocketFromChildren(static_cast<std::uintptr_t>(socket.native_handle()));
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<HttpSession>(state_, std::move(socket));
    state_.opened(session);
    session->start();
  }
  accept();
}

bool Listener::roomForAnother() {
  if (state_.openConnections() < state_.options.connectionLimit) return true;
  std::shared_ptr<Connection> longest = state_.longestWaiting();
  if (!longest) return false;
  longest->close();
  return true;
}

}  // namespace pelloquin
