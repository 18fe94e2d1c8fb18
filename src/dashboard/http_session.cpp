#include "dashboard/http_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <exception>
#include <string_view>

#include "dashboard/presence_session.h"
#include "dashboard/refusals.h"

namespace pelloquin {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// How much of a pipelined next request the connection watch keeps while a job runs.
constexpr std::size_t kWatchBufferLimit = 16384;

std::string_view held(const beast::flat_buffer& buffer) {
  return {static_cast<const char*>(buffer.data().data()), buffer.size()};
}

}  // namespace

HttpSession::HttpSession(ServerState& state, tcp::socket socket)
    : state_(state),
      stream_(std::move(socket)),
      context_(state.serverContext.withCancel()),
      writeDeadline_(state.ioc) {}

HttpSession::~HttpSession() {
  state_.ended(*this);
  context_.cancel();
}

void HttpSession::start() { readRequest(SteadyClock::now() + state_.options.headerTimeout); }

std::optional<Waiting> HttpSession::waiting() const {
  if (phase_ == Phase::WritingAnswer) return Waiting{Waiting::For::TakingAnAnswer, phaseSince_};
  if (phase_ == Phase::WaitingForRequest) return Waiting{Waiting::For::ARequest, phaseSince_};
  return std::nullopt;
}

void HttpSession::close() {
  auto keepUntilReturn = job_.releaseHold();
  if (phase_ == Phase::Ended) return;
  phase_ = Phase::Ended;
  state_.ended(*this);
  context_.cancel();
  writeDeadline_.cancel();
  beast::error_code ignored;
  // Pending operations are cancelled first: where closing a socket with a
  // write in flight is deferred until the write ends (so under Wine), a
  // stalled client would otherwise keep its connection.
  stream_.socket().cancel(ignored);
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
  stream_.cancel();
}

void HttpSession::enter(Phase phase) {
  if (phase_ == phase) return;
  phase_ = phase;
  phaseSince_ = SteadyClock::now();
}

// Between requests on a kept-alive connection: the next request must start
// within the idle timeout, and its header must then arrive within the header
// timeout.
void HttpSession::waitForNextRequest() {
  if (buffer_.size() > 0) return readRequest(SteadyClock::now() + state_.options.headerTimeout);
  enter(Phase::WaitingForRequest);
  stream_.expires_after(state_.options.idleTimeout);
  stream_.async_read_some(
      buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        if (ec || self->phase_ == Phase::Ended) return self->close();
        self->buffer_.commit(n);
        self->readRequest(SteadyClock::now() + self->state_.options.headerTimeout);
      });
}

// RFC 9112 2.2: one empty line received before a request line is ignored.
void HttpSession::readRequest(SteadyClock::time_point deadline) {
  enter(Phase::WaitingForRequest);
  stream_.expires_at(deadline);
  constexpr std::string_view emptyLine = "\r\n";
  if (held(buffer_).size() < emptyLine.size() && emptyLine.starts_with(held(buffer_))) {
    // Too little yet to tell an empty line from a request line.
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this(), deadline](
                                                       beast::error_code ec, std::size_t n) {
      if (ec || self->phase_ == Phase::Ended) return self->close();
      self->buffer_.commit(n);
      self->readRequest(deadline);
    });
    return;
  }
  if (held(buffer_).starts_with(emptyLine)) buffer_.consume(emptyLine.size());
  readHeader();
}

void HttpSession::readHeader() {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(state_.options.headerLimit));
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

void HttpSession::onHeader(beast::error_code ec) {
  if (phase_ == Phase::Ended) return;
  enter(Phase::Working);
  std::optional<RequestHead> head = readRequestHead(ec, *parser_, version_);
  if (!head) return close();
  stream_.expires_never();
  version_ = head->version;
  headRequest_ = head->headRequest;
  keepAlive_ = head->keepAlive;
  if (auto* refusal = std::get_if<HttpReply>(&head->outcome))
    return writeReply(std::move(*refusal));
  HttpOutcome outcome = askHandler(std::get<HttpRequest>(head->outcome));
  if (auto* reply = std::get_if<HttpReply>(&outcome)) return writeReply(std::move(*reply));
  if (auto* job = std::get_if<BlockingJob>(&outcome)) return runJob(std::move(*job));
  handOver(std::move(std::get<StreamReply>(outcome)));
}

HttpOutcome HttpSession::askHandler(const HttpRequest& request) {
  try {
    return state_.handler->handle(request);
  } catch (const std::exception&) {
    return bareRefusal(500);
  }
}

void HttpSession::writeReply(HttpReply reply) {
  enter(Phase::WritingAnswer);
  response_ = {};
  response_.version(version_);
  response_.result(static_cast<unsigned>(reply.status));
  for (const HttpHeader& header : reply.headers) response_.insert(header.name, header.value);
  if (reply.after == AfterReply::CloseConnection) keepAlive_ = false;
  response_.keep_alive(keepAlive_);
  std::size_t length = reply.body.size();
  if (!headRequest_) response_.body() = std::move(reply.body);
  response_.content_length(length);
  responseHold_ = std::move(reply.holdUntilWritten);
  stream_.expires_never();
  // Ended by `close` rather than by the stream's own timeout, which closes
  // the socket without cancelling the write first.
  writeDeadline_.expires_after(state_.options.writeTimeout);
  writeDeadline_.async_wait([weak = weak_from_this()](beast::error_code ec) {
    if (auto self = weak.lock(); self && !ec) self->close();
  });
  http::async_write(stream_, response_,
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writeDeadline_.cancel();
                      self->responseHold_.reset();
                      if (ec || !self->keepAlive_ || self->phase_ == Phase::Ended)
                        return self->close();
                      self->waitForNextRequest();
                    });
}

// The job runs on a worker; meanwhile a read on the connection notices a
// client that goes away and cancels the job's context.
void HttpSession::runJob(BlockingJob job) {
  // The worker holds the session only weakly, so that it is always destroyed
  // on the I/O thread; the job's hold keeps it alive until the job reports back.
  Context requestContext = job_.start(context_, shared_from_this());
  std::weak_ptr<HttpSession> weak = weak_from_this();
  net::io_context& ioc = state_.ioc;
  bool watch = job.kind == JobKind::Provider;
  net::post(state_.workersFor(job.kind),
            [weak, &ioc, run = std::move(job.run), requestContext]() mutable {
              HttpReply reply;
              try {
                reply = run(requestContext);
              } catch (const std::exception&) {
                reply = bareRefusal(500);
              }
              net::post(ioc, [weak, reply = std::move(reply)]() mutable {
                if (auto self = weak.lock()) self->onJobDone(std::move(reply));
              });
            });
  if (watch) watchConnection();
}

void HttpSession::watchConnection() {
  job_.watchIssued();
  stream_.async_read_some(
      buffer_.prepare(1024), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        if (self->phase_ == Phase::Ended) return;
        if (ec) return self->follow(self->job_.watchFailed(ec == net::error::operation_aborted));
        self->buffer_.commit(n);
        self->follow(self->job_.watchRead(self->buffer_.size() < kWatchBufferLimit));
      });
}

void HttpSession::onJobDone(HttpReply reply) {
  auto keepUntilReturn = job_.releaseHold();
  if (phase_ == Phase::Ended) return;
  follow(job_.answered(std::move(reply)));
}

void HttpSession::follow(SessionJob::Next next) {
  switch (next) {
    case SessionJob::Next::Wait:
      return;
    case SessionJob::Next::WatchAgain:
      return watchConnection();
    case SessionJob::Next::CancelWatch: {
      beast::error_code ignored;
      stream_.socket().cancel(ignored);
      return;
    }
    case SessionJob::Next::WriteAnswer:
      return writeReply(job_.takeAnswer());
    case SessionJob::Next::ClientGone:
      return close();
  }
}

// The presence stream takes the socket; this session ends without closing it.
void HttpSession::handOver(StreamReply stream) {
  phase_ = Phase::Ended;
  state_.ended(*this);
  auto presence = std::make_shared<PresenceSession>(state_, stream_.release_socket(),
                                                    std::move(stream), version_);
  state_.openedStream(presence);
  presence->start();
}

}  // namespace pelloquin
