#pragma once
// What the HTTP server hands to its handler and what the handler answers.
// The handler decides on the I/O thread and never blocks there: slow work is
// returned as a job for the worker threads, and a presence stream as a
// description that the server keeps writing to.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/context.h"

namespace pelloquin {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;
  std::string target;               // the request target exactly as sent
  std::vector<HttpHeader> headers;  // in the order sent, names as sent

  // Every value of a header, names compared without regard to case.
  std::vector<std::string_view> values(std::string_view name) const;
};

// Whether a connection takes a next request once this reply is written.
enum class AfterReply { KeepConnection, CloseConnection };

struct HttpReply {
  int status = 200;
  std::vector<HttpHeader> headers;
  std::string body;
  AfterReply after = AfterReply::KeepConnection;
  // Released once the reply has been written, or dropped unwritten.
  std::shared_ptr<void> holdUntilWritten;

  void set(std::string_view name, std::string value);  // replaces an earlier value
};

// Runs on a worker thread with the request's context, which ends when the
// client goes away or the server stops. A provider may run for seconds: it
// gets a thread of the provider pool and its connection is watched, so a
// client that goes away cancels it at once. A lookup (a tool search) is short
// and cannot be cut short: it runs on the small lookup pool, unwatched.
enum class JobKind { Provider, Lookup };
struct BlockingJob {
  std::function<HttpReply(const Context&)> run;
  JobKind kind = JobKind::Provider;
};

// A long-lived response: the head is written at once, then `piece` at once
// and again every `interval` until a write fails or the connection ends.
// `lease` is released when the stream ends, whatever way it ends.
struct StreamReply {
  HttpReply head;
  std::string piece;
  std::chrono::milliseconds interval{0};
  std::shared_ptr<void> lease;
};

using HttpOutcome = std::variant<HttpReply, BlockingJob, StreamReply>;

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // Called on the server's I/O thread for every request whose header was read.
  virtual HttpOutcome handle(const HttpRequest& request) = 0;
};

}  // namespace pelloquin
