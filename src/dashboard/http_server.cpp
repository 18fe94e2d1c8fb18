#include "dashboard/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <exception>
#include <future>
#include <optional>
#include <thread>
#include <unordered_map>

#include "dashboard/dashboard.h"
#include "platform/socket_handles.h"

namespace pelloquin {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

class Session;

// How much of a pipelined next request the connection watch keeps while a job runs.
constexpr std::size_t kWatchBufferLimit = 16384;

}  // namespace

struct HttpServer::Impl {
  explicit Impl(HttpServerOptions opts) : options(opts) {}

  HttpServerOptions options;
  // Touched only on the I/O thread (and after it has been joined).
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::size_t openConnections = 0;  // sessions not yet closed
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  // Started with their first job, so a launch does not wait for threads.
  std::optional<net::thread_pool> providerWorkers;
  std::optional<net::thread_pool> lookupWorkers;

  net::thread_pool& workersFor(JobKind kind) {
    std::optional<net::thread_pool>& pool =
        kind == JobKind::Provider ? providerWorkers : lookupWorkers;
    if (!pool)
      pool.emplace(kind == JobKind::Provider ? options.providerThreads : options.lookupThreads);
    return *pool;
  }
  std::thread ioThread;
  HttpHandler* handler = nullptr;
  Context serverContext = Context::background().withCancel();
  std::atomic<bool> stopped{false};

  void accept();
  // Makes room for one more connection; false when every open one is busy.
  bool roomForAnother();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& server, tcp::socket socket)
      : server_(server),
        stream_(std::move(socket)),
        context_(server.serverContext.withCancel()),
        tick_(server.ioc) {
    ++server_.openConnections;
  }

  ~Session() {
    if (!closed_) --server_.openConnections;
    server_.sessions.erase(this);
  }

  // Waiting for a request or its header since `idleSince()`, and so the one
  // to close when the connection limit is reached.
  bool idle() const { return idle_ && !closed_; }
  SteadyClock::time_point idleSince() const { return idleSince_; }

  void start() { readHeader(SteadyClock::now() + server_.options.headerTimeout); }

  void close() {
    auto keepUntilReturn = std::move(jobHold_);
    if (closed_) return;
    closed_ = true;
    --server_.openConnections;
    context_.cancel();
    tick_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
    stream_.cancel();
    streamLease_.reset();
  }

 private:
  // Between requests on a kept-alive connection: the next request must start
  // within the idle timeout, and its header must then arrive within the
  // header timeout.
  void waitForNextRequest() {
    if (buffer_.size() > 0) {
      readHeader(SteadyClock::now() + server_.options.headerTimeout);
      return;
    }
    markIdle();
    stream_.expires_after(server_.options.idleTimeout);
    stream_.async_read_some(
        buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
          if (ec || self->closed_) return self->close();
          self->buffer_.commit(n);
          self->readHeader(SteadyClock::now() + self->server_.options.headerTimeout);
        });
  }

  void markIdle() {
    if (idle_) return;
    idle_ = true;
    idleSince_ = SteadyClock::now();
  }

  void readHeader(SteadyClock::time_point deadline) {
    markIdle();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
    stream_.expires_at(deadline);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    idle_ = false;
    if (closed_) return;
    if (ec == http::error::header_limit) {
      keepAlive_ = false;
      return writeReply(textRefusal(431, "Request Header Fields Too Large"));
    }
    if (ec) {
      // A malformed request gets a plain 400; a connection that ended or
      // timed out is just closed.
      if (ec.category() == make_error_code(http::error::bad_target).category() &&
          ec != http::error::end_of_stream && ec != http::error::partial_message) {
        keepAlive_ = false;
        return writeReply(textRefusal(400, "Bad Request"));
      }
      return close();
    }
    stream_.expires_never();

    const auto& message = parser_->get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
      request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    version_ = message.version();
    headRequest_ = message.method() == http::verb::head;
    // A request with a body is answered and the connection closed; the body is never read.
    keepAlive_ = message.keep_alive() && parser_->is_done();
    if (message.find(http::field::transfer_encoding) != message.end()) {
      // RFC 9112 6.1: whatever its codings, such a body's end cannot be
      // trusted, so the request is refused and its connection closed.
      keepAlive_ = false;
      return writeReply(textRefusal(400, "Bad Request"));
    }

    HttpOutcome outcome;
    try {
      outcome = server_.handler->handle(request);
    } catch (const std::exception&) {
      HttpReply failed;
      failed.status = 500;
      setSecurityHeaders(failed);
      outcome = std::move(failed);
    }
    if (auto* reply = std::get_if<HttpReply>(&outcome)) return writeReply(std::move(*reply));
    if (auto* job = std::get_if<BlockingJob>(&outcome)) return runJob(std::move(*job));
    startStream(std::move(std::get<StreamReply>(outcome)));
  }

  void writeReply(HttpReply reply) {
    response_ = {};
    response_.version(version_);
    response_.result(static_cast<unsigned>(reply.status));
    for (const HttpHeader& header : reply.headers) response_.insert(header.name, header.value);
    // A refused client has nothing more to ask on this connection.
    if (reply.status == 403 || reply.status == 404) keepAlive_ = false;
    response_.keep_alive(keepAlive_);
    std::size_t length = reply.body.size();
    if (!headRequest_) response_.body() = std::move(reply.body);
    response_.content_length(length);
    responseHold_ = std::move(reply.holdUntilWritten);
    stream_.expires_never();
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->responseHold_.reset();
                        if (ec || !self->keepAlive_ || self->closed_) return self->close();
                        self->waitForNextRequest();
                      });
  }

  // The job runs on a worker; meanwhile a read on the connection notices a
  // client that goes away and cancels the job's context.
  void runJob(BlockingJob job) {
    Context requestContext = context_.withCancel();
    requestContext_ = requestContext;
    // The worker holds the session only weakly, so that it is always destroyed
    // on the I/O thread; this keeps it alive until the job reports back.
    jobHold_ = shared_from_this();
    finished_.reset();
    std::weak_ptr<Session> weak = weak_from_this();
    net::io_context& ioc = server_.ioc;
    bool watch = job.kind == JobKind::Provider;
    net::post(server_.workersFor(job.kind),
              [weak, &ioc, run = std::move(job.run), requestContext]() mutable {
                HttpReply reply;
                try {
                  reply = run(requestContext);
                } catch (const std::exception&) {
                  reply = HttpReply{};
                  reply.status = 500;
                  setSecurityHeaders(reply);
                }
                net::post(ioc, [weak, reply = std::move(reply)]() mutable {
                  if (auto self = weak.lock()) self->onJobDone(std::move(reply));
                });
              });
    if (watch) watchConnection();
  }

  void watchConnection() {
    watching_ = true;
    stream_.async_read_some(buffer_.prepare(1024),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->watching_ = false;
                              if (self->closed_) return;
                              if (!ec) {
                                self->buffer_.commit(n);
                                if (self->finished_) return self->writeFinished();
                                if (self->buffer_.size() < kWatchBufferLimit)
                                  self->watchConnection();
                                return;
                              }
                              if (ec == net::error::operation_aborted && self->finished_)
                                return self->writeFinished();
                              self->requestContext_.cancel();  // the client went away
                              self->close();
                            });
  }

  void onJobDone(HttpReply reply) {
    auto self = std::move(jobHold_);
    if (closed_) return;
    finished_ = std::move(reply);
    if (!watching_) return writeFinished();
    beast::error_code ignored;
    stream_.socket().cancel(ignored);  // the watch ends and writes the reply
  }

  void writeFinished() {
    HttpReply reply = std::move(*finished_);
    finished_.reset();
    writeReply(std::move(reply));
  }

  void startStream(StreamReply stream) {
    streamLease_ = std::move(stream.lease);
    piece_ = std::move(stream.piece);
    interval_ = stream.interval;
    chunked_ = version_ >= 11;
    streamHead_ = {};
    streamHead_.version(version_);
    streamHead_.result(static_cast<unsigned>(stream.head.status));
    for (const HttpHeader& header : stream.head.headers)
      streamHead_.insert(header.name, header.value);
    if (chunked_) {
      streamHead_.chunked(true);
    } else {
      streamHead_.keep_alive(false);
    }
    serializer_.emplace(streamHead_);
    stream_.expires_never();
    http::async_write_header(stream_, *serializer_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec || self->closed_) return self->close();
                               self->writePiece();
                             });
    watchStream();
  }

  void writePiece() {
    auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec || self->closed_) return self->close();
      self->tick_.expires_after(self->interval_);
      self->tick_.async_wait([self](beast::error_code waitError) {
        if (waitError || self->closed_) return;
        self->writePiece();
      });
    };
    if (chunked_) {
      net::async_write(stream_, http::make_chunk(net::buffer(piece_)), std::move(done));
    } else {
      net::async_write(stream_, net::buffer(piece_), std::move(done));
    }
  }

  // A presence stream ends when its client goes away; anything it sends
  // meanwhile is discarded.
  void watchStream() {
    stream_.async_read_some(buffer_.prepare(1024),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec || self->closed_) return self->close();
                              self->buffer_.clear();
                              self->watchStream();
                            });
  }

  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  Context context_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  unsigned version_ = 11;
  bool headRequest_ = false;
  bool keepAlive_ = false;
  bool closed_ = false;
  bool idle_ = false;
  SteadyClock::time_point idleSince_;

  http::response<http::string_body> response_;
  std::shared_ptr<void> responseHold_;

  Context requestContext_ = Context::background();
  bool watching_ = false;
  std::optional<HttpReply> finished_;
  std::shared_ptr<Session> jobHold_;

  http::response<http::empty_body> streamHead_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  std::shared_ptr<void> streamLease_;
  std::string piece_;
  std::chrono::milliseconds interval_{0};
  bool chunked_ = true;
  net::steady_timer tick_;
};

}  // namespace

void HttpServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || ec == net::error::bad_descriptor ||
        !acceptor.is_open()) {
      return;
    }
    if (!ec && !roomForAnother()) {
      beast::error_code ignored;
      socket.close(ignored);
      accept();
      return;
    }
    if (!ec) {
      keepSocketFromChildren(static_cast<std::uintptr_t>(socket.native_handle()));
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto session = std::make_shared<Session>(*this, std::move(socket));
      sessions.emplace(session.get(), session);
      session->start();
      accept();
      return;
    }
    // Out of descriptors or a transient failure: try again shortly.
    auto retry = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(50));
    retry->async_wait([this, retry](beast::error_code) { accept(); });
  });
}

bool HttpServer::Impl::roomForAnother() {
  if (openConnections < options.connectionLimit) return true;
  std::shared_ptr<Session> longestIdle;
  for (auto& [raw, weak] : sessions) {
    auto session = weak.lock();
    if (!session || !session->idle()) continue;
    if (!longestIdle || session->idleSince() < longestIdle->idleSince())
      longestIdle = std::move(session);
  }
  if (!longestIdle) return false;
  longestIdle->close();
  return true;
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<HttpServer>> HttpServer::listenOnLoopback(HttpServerOptions options) {
  auto impl = std::make_unique<Impl>(options);
  beast::error_code ec;
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) keepSocketFromChildren(static_cast<std::uintptr_t>(impl->acceptor.native_handle()));
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return Error::make("could not listen on 127.0.0.1: " + ec.message(), ec.value());
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::hostText() const {
  beast::error_code ec;
  tcp::endpoint local = impl_->acceptor.local_endpoint(ec);
  return "127.0.0.1:" + std::to_string(local.port());
}

void HttpServer::serve(HttpHandler& handler, ServingEnd& end) {
  impl_->handler = &handler;
  impl_->ioThread = std::thread([impl = impl_.get(), &end] {
    impl->accept();
    Error result;
    try {
      impl->ioc.run();
    } catch (const std::exception& e) {
      result = Error::make(std::string("serving failed: ") + e.what());
    }
    end.put(result);
  });
}

void HttpServer::stop() {
  if (!impl_ || impl_->stopped.exchange(true)) return;
  impl_->serverContext.cancel();
  if (impl_->ioThread.joinable()) {
    std::promise<void> closed;
    net::post(impl_->ioc, [impl = impl_.get(), &closed] {
      beast::error_code ignored;
      impl->acceptor.close(ignored);
      for (auto& [raw, weak] : std::unordered_map(impl->sessions)) {
        if (auto session = weak.lock()) session->close();
      }
      closed.set_value();
    });
    closed.get_future().wait();
    impl_->ioc.stop();
    impl_->ioThread.join();
    // Jobs in progress see their cancelled contexts and end promptly; queued
    // ones are dropped.
    for (auto* pool : {&impl_->providerWorkers, &impl_->lookupWorkers}) {
      if (*pool) {
        (*pool)->stop();
        (*pool)->join();
      }
    }
  } else {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
  }
}

}  // namespace pelloquin
