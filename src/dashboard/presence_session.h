#pragma once
// A presence stream, taken over from the HTTP session that read its request:
// the head at once, then the piece at once and again every interval, chunked
// for HTTP/1.1 (for HTTP/1.0 the connection's end ends the body). It keeps its
// own rules: no write deadline and never evicted; it ends when a write fails,
// its client goes away or the server stops, and its lease is released then.
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>
#include <memory>
#include <optional>

#include "dashboard/server_state.h"

namespace pelloquin {

class PresenceSession final : public Connection,
                              public std::enable_shared_from_this<PresenceSession> {
 public:
  PresenceSession(ServerState& state, tcp::socket socket, StreamReply stream, unsigned version);
  ~PresenceSession() override;

  void start();
  std::optional<Waiting> waiting() const override { return std::nullopt; }
  void close() override;

 private:
  void writePiece();
  void watchClient();

  ServerState& state_;
  tcp::socket socket_;
  StreamReply stream_;
  bool chunked_;
  bool ended_ = false;
  boost::beast::http::response<boost::beast::http::empty_body> head_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>>
      serializer_;
  boost::beast::flat_buffer discarded_;
  net::steady_timer tick_;
};

}  // namespace pelloquin
