#include "support/raw_http.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>

namespace pelloquin::test_support {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct RawConnection::Impl {
  net::io_context ioc;
  beast::tcp_stream stream{ioc};
  bool ok = false;
};

RawConnection::RawConnection(unsigned short port) : impl_(std::make_unique<Impl>()) {
  beast::error_code ec;
  impl_->stream.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), ec);
  impl_->ok = !ec;
}

RawConnection::~RawConnection() {
  beast::error_code ignored;
  impl_->stream.socket().close(ignored);
}

bool RawConnection::connected() const { return impl_->ok; }

bool RawConnection::send(const std::string& bytes) {
  beast::error_code ec;
  net::write(impl_->stream.socket(), net::buffer(bytes), ec);
  return !ec;
}

// A timed read that leaves the connection open when the time runs out (the
// stream's own timeout would close the socket).
std::optional<std::string> RawConnection::receive(std::chrono::milliseconds timeout) {
  char buffer[65536];
  std::optional<std::string> result = std::string();
  bool readDone = false, timerDone = false;
  tcp::socket& socket = impl_->stream.socket();
  net::steady_timer timer(impl_->ioc, timeout);
  socket.async_read_some(net::buffer(buffer), [&](beast::error_code ec, std::size_t n) {
    readDone = true;
    timer.cancel();
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      result.reset();
      return;
    }
    result->assign(buffer, n);
  });
  timer.async_wait([&](beast::error_code ec) {
    timerDone = true;
    if (!ec) socket.cancel();
  });
  impl_->ioc.restart();
  while (!readDone || !timerDone) impl_->ioc.run_one();
  return result;
}

bool RawConnection::closedWithin(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!receive(left)) return true;
  }
  return false;
}

RawResponse sendRaw(unsigned short port, const std::string& request, bool headRequest,
                    std::chrono::milliseconds timeout) {
  RawResponse out;
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  parser.skip(headRequest);
  // Asynchronous, because the stream's time limit holds only for those:
  // a server that never answers (or never accepts) ends the wait at it.
  bool answered = false;
  stream.expires_after(timeout);
  stream.async_connect(
      tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), [&](beast::error_code ec) {
        if (ec) return;
        net::async_write(stream, net::buffer(request), [&](beast::error_code ec, std::size_t) {
          if (ec) return;
          http::async_read(stream, buffer, parser,
                           [&](beast::error_code ec, std::size_t) { answered = !ec; });
        });
      });
  ioc.run();
  if (!answered) return out;
  const auto& message = parser.get();
  out.status = static_cast<int>(message.result_int());
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto [it, fresh] = out.headers.emplace(name, std::string(field.value()));
    if (!fresh) it->second += ", " + std::string(field.value());
  }
  out.body = message.body();
  return out;
}

}  // namespace pelloquin::test_support
