#pragma once
// An in-memory Codex app server behind the RunningTool interface, its pipe
// ends over in-memory channels: each line written to its input is answered
// from a table keyed by method, with "$ID" replaced by the request's id. Its output blocks while
// empty, until the server ends or the reader is closed from any thread. By default it ends when its
// input is closed; a stubborn one waits to be terminated. Tests set the public fields before the
// dialogue starts.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pipe_channel.h"
#include "tools/running_tool.h"

namespace pelloquin::test_support {

class FakeAppServer : public std::enable_shared_from_this<FakeAppServer> {
 public:
  std::map<std::string, std::string> replies;  // method -> text to print (may hold several lines)
  bool endsWhenInputCloses = true;
  bool endsWhenUnanswered = false;  // a request without a reply ends the server

  std::string written() {
    std::lock_guard lock(mutex_);
    return input_;
  }
  bool terminated() {
    std::lock_guard lock(mutex_);
    return terminated_;
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  bool readerClosed() {
    std::lock_guard lock(mutex_);
    return readerClosed_;
  }

  // The server as a started tool.
  std::unique_ptr<RunningTool> start();

 private:
  class Tool;
  class InputChannel;
  class OutputChannel;

  void receive(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    input_ += bytes;
    pending_ += bytes;
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      nlohmann::json message = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      if (!message.is_object() || !message.contains("method")) continue;
      auto it = replies.find(message["method"].get<std::string>());
      if (it == replies.end()) {
        if (endsWhenUnanswered && message.contains("id")) ended_ = true;
        continue;
      }
      std::string reply = it->second;
      std::string id = message.contains("id") ? message["id"].dump() : "null";
      for (std::size_t at; (at = reply.find("$ID")) != std::string::npos;) reply.replace(at, 3, id);
      output_ += reply;
    }
    changed_.notify_all();
  }
  Result<std::size_t> read(std::span<char> buffer) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return readerClosed_ || ended_ || !output_.empty(); });
    if (readerClosed_) return Error::make("the pipe is closed");
    if (output_.empty()) return std::size_t{0};
    std::size_t n = std::min(buffer.size(), output_.size());
    output_.copy(buffer.data(), n);
    output_.erase(0, n);
    return n;
  }
  void closeReader() {
    std::lock_guard lock(mutex_);
    readerClosed_ = true;
    changed_.notify_all();
  }
  void closeInput() {
    std::lock_guard lock(mutex_);
    if (endsWhenInputCloses) ended_ = true;
    changed_.notify_all();
  }
  void terminate() {
    std::lock_guard lock(mutex_);
    terminated_ = ended_ = true;
    changed_.notify_all();
  }
  void waitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string input_, pending_, output_;
  bool readerClosed_ = false, ended_ = false, terminated_ = false;
};

// What the dialogue writes: the server's input, whose end it reads once closed.
class FakeAppServer::InputChannel final : public PipeChannel {
 public:
  explicit InputChannel(std::shared_ptr<FakeAppServer> s) : server_(std::move(s)) {}
  Result<std::size_t> readSome(std::span<char>) override {
    return Error::make("the input is not read here");
  }
  Result<std::size_t> writeSome(std::string_view bytes) override {
    server_->receive(bytes);
    return bytes.size();
  }

 protected:
  void wake() override {}
  void release() override { server_->closeInput(); }

 private:
  std::shared_ptr<FakeAppServer> server_;
};

// What the dialogue reads: the server's output, which `close` wakes.
class FakeAppServer::OutputChannel final : public PipeChannel {
 public:
  explicit OutputChannel(std::shared_ptr<FakeAppServer> s) : server_(std::move(s)) {}
  Result<std::size_t> readSome(std::span<char> buffer) override { return server_->read(buffer); }
  Result<std::size_t> writeSome(std::string_view) override {
    return Error::make("the output is not written here");
  }

 protected:
  void wake() override { server_->closeReader(); }
  void release() override { server_->closeReader(); }

 private:
  std::shared_ptr<FakeAppServer> server_;
};

class FakeAppServer::Tool : public RunningTool {
 public:
  explicit Tool(const std::shared_ptr<FakeAppServer>& s)
      : server_(s),
        input_(std::make_unique<InputChannel>(s)),
        output_(std::make_unique<OutputChannel>(s)) {}
  PipeOut& input() override { return input_; }
  PipeIn& output() override { return output_; }
  Result<std::int64_t> wait() override {
    server_->waitForEnd();
    return std::int64_t{0};
  }
  void terminate() override { server_->terminate(); }

 private:
  std::shared_ptr<FakeAppServer> server_;
  PipeOut input_;
  PipeIn output_;
};

inline std::unique_ptr<RunningTool> FakeAppServer::start() {
  return std::make_unique<Tool>(shared_from_this());
}

}  // namespace pelloquin::test_support
