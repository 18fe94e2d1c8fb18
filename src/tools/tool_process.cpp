#include "tools/tool_process.h"

#include <condition_variable>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/try.h"
#include "tools/bounded_buffer.h"
#include "tools/cli_error.h"

namespace pelloquin {
namespace {

// A started child bound to its context: the context's end terminates it.
class ToolProcess final : public RunningTool {
 public:
  static Result<std::unique_ptr<ToolProcess>> start(const Context& ctx,
                                                    const ProcessOptions& options) {
    if (ctx.done()) return ctx.err();
    Process started = TRY(Process::start(options));
    auto tool = std::unique_ptr<ToolProcess>(new ToolProcess(std::move(started)));
    // Runs at once if the context ended meanwhile.
    tool->binding_ = ctx.onDone([&process = tool->process] { process.terminate(); });
    return tool;
  }

  PipeOut& input() override { return process.input; }
  PipeIn& output() override { return process.output; }
  Result<std::int64_t> wait() override { return process.wait(); }
  void terminate() override { process.terminate(); }

  Process process;

 private:
  explicit ToolProcess(Process started) : process(std::move(started)) {}

  // Dropped first: the context's end stops reaching the child, then the pipes
  // close and a child that still runs is ended and waited for.
  Context::Subscription binding_;
};

ProcessOptions toolOptions(const ToolLocation& location, const std::vector<std::string>& args) {
  ProcessOptions options;
  options.program = location.program;
  options.arguments = location.leadingArguments;
  options.arguments.insert(options.arguments.end(), args.begin(), args.end());
  options.workingDirectory = toolWorkingDirectory();
  return options;
}

// One output stream of a run and where it goes.
struct Copy {
  PipeIn* pipe;
  BoundedBuffer* writer;
  Error error;  // how the copying failed, once it has ended
};

Error copyInto(PipeIn& pipe, BoundedBuffer& writer) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    std::size_t n = TRY(pipe.read(buffer));
    if (n == 0) return {};
    writer.write(std::string_view(buffer.data(), n));
  }
}

// The threads of one run that copy its streams, one thread per stream, each
// to the end of its stream.
class CopyThreads {
 public:
  CopyThreads() = default;
  CopyThreads(const CopyThreads&) = delete;
  CopyThreads& operator=(const CopyThreads&) = delete;
  ~CopyThreads() { join(); }

  // When a thread cannot start, the pipes left without one are closed and
  // the error says so.
  Error start(std::span<Copy> copies) {
    for (std::size_t i = 0; i < copies.size(); ++i) {
      try {
        threads_.emplace_back([this, &copy = copies[i]] {
          copy.error = copyInto(*copy.pipe, *copy.writer);
          std::lock_guard lock(mutex_);
          ++finished_;
          finishedChanged_.notify_all();
        });
      } catch (const std::system_error& e) {
        for (Copy& left : copies.subspan(i)) left.pipe->close();
        return Error::make(std::string("could not start copying a tool's output: ") + e.what());
      }
    }
    return {};
  }

  // True when every thread has finished within `timeout`.
  bool finishWithin(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, timeout, [&] { return finished_ == threads_.size(); });
  }

  void join() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::size_t finished_ = 0;
  std::vector<std::thread> threads_;
};

// Starts the tool, waits for its exit, then waits at most the grace period
// for the copying to finish. The exit status, or an error: the start failed,
// the copying failed, or the streams overran the grace period after an exit
// with status 0.
Result<std::int64_t> runToEnd(const Context& ctx, const ProcessOptions& options,
                              BoundedBuffer& output, BoundedBuffer& error) {
  std::unique_ptr<ToolProcess> tool = TRY(ToolProcess::start(ctx, options));
  Copy copies[] = {{&tool->process.output, &output, {}}, {&tool->process.error, &error, {}}};
  CopyThreads threads;
  Error threadFailure = threads.start(copies);
  if (threadFailure) tool->terminate();

  Result<std::int64_t> status = tool->wait();
  const bool overran = !threads.finishWithin(kGracePeriod);
  if (overran) {
    for (Copy& copy : copies) copy.pipe->close();  // wakes the copying threads
  }
  threads.join();

  if (threadFailure) return threadFailure;
  const std::int64_t exitStatus = TRY(std::move(status));
  if (exitStatus != 0) return exitStatus;
  if (overran) {
    return Error::make("the tool exited but its output stayed open longer than " +
                       std::to_string(kGracePeriod.count()) + " ms");
  }
  for (Copy& copy : copies) {
    if (copy.error) return copy.error.wrap("could not copy the tool's output");
  }
  return exitStatus;
}

}  // namespace

std::string toolWorkingDirectory() { return environmentVariable("USERPROFILE").value_or(""); }

Result<std::unique_ptr<RunningTool>> startLocated(const Context& ctx, const ToolLocation& location,
                                                  const std::vector<std::string>& args) {
  ProcessOptions options = toolOptions(location, args);
  options.input = Stream::Pipe;
  options.output = Stream::Pipe;
  return std::unique_ptr<RunningTool>(TRY(ToolProcess::start(ctx, options)));
}

CLIRun runLocated(const Context& ctx, const ToolLocation& location,
                  const std::vector<std::string>& args) {
  ProcessOptions options = toolOptions(location, args);
  options.output = Stream::Pipe;
  options.error = Stream::Pipe;
  BoundedBuffer output(kOutputLimit);
  BoundedBuffer error(kErrorLimit);
  // By its return the child has ended and every stream is closed.
  Result<std::int64_t> status = runToEnd(ctx, options, output, error);
  if (ctx.done()) return {.output = {}, .error = ctx.err()};
  if (!status) return {.output = {}, .error = status.error()};
  if (*status != 0) return {.output = output.text(), .error = makeCLIError(*status, error.text())};
  return {.output = output.text(), .error = {}};
}

}  // namespace pelloquin
