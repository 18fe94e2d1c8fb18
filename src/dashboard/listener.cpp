#include "dashboard/listener.h"

#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>

#include "dashboard/http_session.h"
#include "platform/socket_handles.h"

namespace pelloquin {
namespace {

constexpr int kAcceptBatch = 32;
constexpr int kSendBuffer = 64 * 1024;

// Out of descriptors or buffers (EMFILE, ENFILE, ENOBUFS, ENOMEM, and
// Winsock's WSAEMFILE and WSAENOBUFS): accepting again at once would only
// fail again. Any other failure belongs to one connection, such as a client
// that reset before it was accepted (under Wine, AcceptEx then fails with
// ERROR_UNEXP_NET_ERR), and says nothing about the next one.
bool outOfResources(const boost::system::error_code& ec) {
  namespace errc = boost::system::errc;
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
         ec == net::error::no_memory || ec == errc::too_many_files_open_in_system;
}

}  // namespace

Error Listener::open() {
  boost::system::error_code ec;
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) keepSocketFromChildren(static_cast<std::uintptr_t>(acceptor_.native_handle()));
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (!ec) acceptor_.non_blocking(true, ec);  // for the batches of accepts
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
  if (outOfResources(ec)) {
    auto retry = std::make_shared<net::steady_timer>(state_.ioc, state_.options.acceptBackOff);
    retry->async_wait([this, retry](const boost::system::error_code&) { accept(); });
    return;
  }
  if (!ec) admit(std::move(socket));
  acceptWaiting();
  accept();
}

// Connections already waiting are taken at once, a few at a time, so that a
// burst of them drains ahead of the answers being written and a new client
// does not queue behind the whole burst. One that failed is skipped.
void Listener::acceptWaiting() {
  for (int taken = 0; taken < kAcceptBatch; ++taken) {
    boost::system::error_code failed;
    tcp::socket next(state_.ioc);
    acceptor_.accept(next, failed);
    if (failed == net::error::would_block || outOfResources(failed)) return;
    if (!failed) admit(std::move(next));
  }
}

void Listener::admit(tcp::socket socket) {
  boost::system::error_code ignored;
  if (!roomForAnother()) {
    socket.close(ignored);
    return;
  }
  keepSocketFromChildren(static_cast<std::uintptr_t>(socket.native_handle()));
  socket.set_option(tcp::no_delay(true), ignored);
  // A fixed send buffer, larger than any page file: a client that never
  // reads ties up this much of the system's memory, not the several
  // megabytes that the buffer would otherwise grow to, and the server does
  // not spend a flood of such clients copying answers nobody takes.
  socket.set_option(net::socket_base::send_buffer_size(kSendBuffer), ignored);
  auto session = std::make_shared<HttpSession>(state_, std::move(socket));
  state_.opened(session);
  session->start();
}

bool Listener::roomForAnother() {
  if (state_.openConnections() < state_.options.connectionLimit) return true;
  std::shared_ptr<Connection> first = state_.firstToEvict();
  if (!first) return false;
  first->close();
  return true;
}

}  // namespace pelloquin
