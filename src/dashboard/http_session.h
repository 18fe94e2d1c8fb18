#pragma once
// One HTTP/1.1 connection of the loopback server, request after request:
// reads a header (within the header timeout, from the connection's start or
// the first byte of a later request), asks the handler, and writes the answer
// under the write deadline, so a client that stops reading cannot hold its connection
// for ever. A blocking job runs on a worker while the connection is watched:
// a client that goes away cancels the job's context at once. A presence
// stream takes the connection over as a session of its own.
//
// Between requests a kept-alive connection is closed after the idle timeout;
// a refusal says whether its connection closes once it is written (see
// refusals.h). One empty line before a request line is ignored.
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>

#include "dashboard/request_head.h"
#include "dashboard/server_state.h"
#include "dashboard/session_job.h"

namespace pelloquin {

class HttpSession final : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(ServerState& state, tcp::socket socket);
  ~HttpSession() override;

  void start();
  std::optional<Waiting> waiting() const override;
  void close() override;

 private:
  // Waiting on the client (for a request, or for it to take an answer) may be
  // evicted; working for it may not.
  enum class Phase { WaitingForRequest, Working, WritingAnswer, Ended };

  void enter(Phase phase);
  void waitForNextRequest();
  void readRequest(SteadyClock::time_point deadline);
  void readHeader();
  void onHeader(boost::beast::error_code ec);
  HttpOutcome askHandler(const HttpRequest& request);
  void writeReply(HttpReply reply);
  void runJob(BlockingJob job);
  void watchConnection();
  void onJobDone(HttpReply reply);
  void follow(SessionJob::Next next);
  void handOver(StreamReply stream);

  ServerState& state_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  Context context_;
  Phase phase_ = Phase::WaitingForRequest;
  SteadyClock::time_point phaseSince_ = SteadyClock::now();

  std::optional<HeaderParser> parser_;
  unsigned version_ = 11;
  bool headRequest_ = false;
  bool keepAlive_ = false;

  boost::beast::http::response<boost::beast::http::string_body> response_;
  std::shared_ptr<void> responseHold_;
  net::steady_timer writeDeadline_;

  SessionJob job_;
};

}  // namespace pelloquin
