#include "dashboard/presence_session.h"

#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/write.hpp>

namespace pelloquin {

namespace beast = boost::beast;
namespace http = beast::http;

PresenceSession::PresenceSession(ServerState& state, tcp::socket socket, StreamReply stream,
                                 unsigned version)
    : state_(state),
      socket_(std::move(socket)),
      stream_(std::move(stream)),
      chunked_(version >= 11),
      tick_(state.ioc) {
  head_.version(version);
  head_.result(static_cast<unsigned>(stream_.head.status));
  for (const HttpHeader& header : stream_.head.headers) head_.insert(header.name, header.value);
  if (chunked_) {
    head_.chunked(true);
  } else {
    head_.keep_alive(false);
  }
}

PresenceSession::~PresenceSession() { state_.ended(*this); }

void PresenceSession::start() {
  serializer_.emplace(head_);
  http::async_write_header(socket_, *serializer_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec || self->ended_) return self->close();
                             self->writePiece();
                           });
  watchClient();
}

void PresenceSession::close() {
  if (ended_) return;
  ended_ = true;
  state_.ended(*this);
  tick_.cancel();
  beast::error_code ignored;
  socket_.cancel(ignored);  // as for an HTTP session: a write in flight must not defer the close
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  stream_.lease.reset();
}

void PresenceSession::writePiece() {
  auto written = [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec || self->ended_) return self->close();
    self->tick_.expires_after(self->stream_.interval);
    self->tick_.async_wait([self](beast::error_code waitError) {
      if (waitError || self->ended_) return;
      self->writePiece();
    });
  };
  if (chunked_) {
    net::async_write(socket_, http::make_chunk(net::buffer(stream_.piece)), std::move(written));
  } else {
    net::async_write(socket_, net::buffer(stream_.piece), std::move(written));
  }
}

// Anything the client sends meanwhile is discarded; its going away ends the stream.
void PresenceSession::watchClient() {
  socket_.async_read_some(discarded_.prepare(1024),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec || self->ended_) return self->close();
                            self->discarded_.clear();
                            self->watchClient();
                          });
}

}  // namespace pelloquin
