#include "tools/tool_process.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/environment.h"
#include "tools/bounded_buffer.h"
#include "tools/cli_error.h"

namespace pelloquin {

// One pipe end handed to the caller before the start, and filled at the start.
// `close` may come before the pipe exists, or from another thread while a
// read is blocked on it.
template <class End>
struct PipeSlot {
  std::mutex mutex;
  std::unique_ptr<End> end;
  bool closed = false;

  void fill(std::unique_ptr<End> started) {
    std::lock_guard lock(mutex);
    end = std::move(started);
    if (closed && end) end->close();
  }
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    if (end) end->close();
  }
  // The end lives as long as the slot, so the pointer stays good.
  End* get() {
    std::lock_guard lock(mutex);
    return end.get();
  }
  bool isClosed() {
    std::lock_guard lock(mutex);
    return closed;
  }
};

namespace {

Error notStartedError() {
  static const Error error = Error::make("the tool has not been started");
  return error;
}

Error closedBeforeStartError() {
  static const Error error = Error::make("the pipe was closed");
  return error;
}

class SlotReader final : public PipeReader {
 public:
  explicit SlotReader(std::shared_ptr<PipeSlot<PipeIn>> slot) : slot_(std::move(slot)) {}
  ~SlotReader() override { close(); }
  Result<std::size_t> read(std::span<char> buffer) override {
    if (PipeIn* end = slot_->get()) return end->read(buffer);
    return slot_->isClosed() ? closedBeforeStartError() : notStartedError();
  }
  void close() override { slot_->close(); }

 private:
  std::shared_ptr<PipeSlot<PipeIn>> slot_;
};

class SlotWriter final : public PipeWriter {
 public:
  explicit SlotWriter(std::shared_ptr<PipeSlot<PipeOut>> slot) : slot_(std::move(slot)) {}
  ~SlotWriter() override { close(); }
  Error write(std::string_view bytes) override {
    if (PipeOut* end = slot_->get()) return end->write(bytes);
    return slot_->isClosed() ? closedBeforeStartError() : notStartedError();
  }
  void close() override { slot_->close(); }

 private:
  std::shared_ptr<PipeSlot<PipeOut>> slot_;
};

Error copyInto(PipeIn& pipe, ByteWriter& writer) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    Result<std::size_t> n = pipe.read(buffer);
    if (!n) return n.error();
    if (*n == 0) return {};
    writer.write(std::string_view(buffer.data(), *n));
  }
}

}  // namespace

ToolProcess::ToolProcess(Context ctx, ProcessOptions options)
    : ctx_(std::move(ctx)), options_(std::move(options)) {}

ToolProcess::~ToolProcess() {
  binding_.reset();  // first, so the context's end no longer reaches the child
  process_.reset();  // ends a child that still runs, and waits for it
}

Result<std::unique_ptr<PipeWriter>> ToolProcess::stdinPipe() {
  if (process_) return Error::make("the tool was started already");
  if (!stdinSlot_.expired()) return Error::make("standard input is attached already");
  auto slot = std::make_shared<PipeSlot<PipeOut>>();
  stdinSlot_ = slot;
  return std::unique_ptr<PipeWriter>(std::make_unique<SlotWriter>(std::move(slot)));
}

Result<std::unique_ptr<PipeReader>> ToolProcess::stdoutPipe() {
  if (process_) return Error::make("the tool was started already");
  if (!stdoutSlot_.expired() || stdoutWriter_)
    return Error::make("standard output is attached already");
  auto slot = std::make_shared<PipeSlot<PipeIn>>();
  stdoutSlot_ = slot;
  return std::unique_ptr<PipeReader>(std::make_unique<SlotReader>(std::move(slot)));
}

void ToolProcess::copyStdoutTo(ByteWriter& writer) { stdoutWriter_ = &writer; }
void ToolProcess::copyStderrTo(ByteWriter& writer) { stderrWriter_ = &writer; }

Error ToolProcess::start() {
  if (process_) return Error::make("the tool was started already");
  if (ctx_.done()) return ctx_.err();

  auto input = stdinSlot_.lock();
  auto output = stdoutWriter_ ? nullptr : stdoutSlot_.lock();
  ProcessOptions options = options_;
  options.input = input ? Stream::Pipe : Stream::Null;
  options.output = (output || stdoutWriter_) ? Stream::Pipe : Stream::Null;
  options.error = stderrWriter_ ? Stream::Pipe : Stream::Null;

  Result<StartedProcess> started = Process::start(options);
  if (!started) return started.error();
  process_.emplace(std::move(started->process));
  if (input) input->fill(std::move(started->input));
  if (output)
    output->fill(std::move(started->output));
  else
    copiedStdout_ = std::move(started->output);
  copiedStderr_ = std::move(started->error);

  // Runs at once if the context ended meanwhile.
  binding_ = ctx_.onDone([this] { process_->terminate(); });
  return {};
}

Result<std::int64_t> ToolProcess::wait() {
  if (!process_) return notStartedError();
  return process_->wait();
}

void ToolProcess::terminate() {
  if (process_) process_->terminate();
}

Result<std::int64_t> ToolProcess::run() {
  if (Error e = start()) return e;

  struct Copy {
    PipeIn* pipe;
    ByteWriter* writer;
    Error error;
  };
  std::vector<Copy> copies;
  if (copiedStdout_) copies.push_back({copiedStdout_.get(), stdoutWriter_, {}});
  if (copiedStderr_) copies.push_back({copiedStderr_.get(), stderrWriter_, {}});

  std::mutex mutex;
  std::condition_variable finishedChanged;
  std::size_t finished = 0;
  std::vector<std::thread> threads;
  Error threadFailure;
  for (Copy& copy : copies) {
    try {
      threads.emplace_back([&copy, &mutex, &finishedChanged, &finished] {
        copy.error = copyInto(*copy.pipe, *copy.writer);
        std::lock_guard lock(mutex);
        ++finished;
        finishedChanged.notify_all();
      });
    } catch (const std::system_error& e) {
      threadFailure =
          Error::make(std::string("could not start copying a tool's output: ") + e.what());
      process_->terminate();
      break;
    }
  }
  for (std::size_t i = threads.size(); i < copies.size(); ++i) copies[i].pipe->close();

  Result<std::int64_t> status = process_->wait();
  bool overran = false;
  {
    std::unique_lock lock(mutex);
    overran =
        !finishedChanged.wait_for(lock, kGracePeriod, [&] { return finished == threads.size(); });
  }
  if (overran) {
    for (Copy& copy : copies) copy.pipe->close();  // wakes the copying threads
  }
  for (std::thread& thread : threads) thread.join();

  if (threadFailure) return threadFailure;
  if (!status) return status.error();
  if (*status != 0) return status;
  if (overran) {
    return Error::make("the tool exited but its output stayed open longer than " +
                       std::to_string(kGracePeriod.count()) + " ms");
  }
  for (Copy& copy : copies) {
    if (copy.error) return copy.error.wrap("could not copy the tool's output");
  }
  return status;
}

std::string toolWorkingDirectory() { return environmentVariable("USERPROFILE").value_or(""); }

std::unique_ptr<ToolProcess> commandFor(const Context& ctx, const ToolLocation& location,
                                        const std::vector<std::string>& args) {
  ProcessOptions options;
  options.program = location.program;
  options.arguments = location.leadingArguments;
  options.arguments.insert(options.arguments.end(), args.begin(), args.end());
  options.workingDirectory = toolWorkingDirectory();
  return std::make_unique<ToolProcess>(ctx, std::move(options));
}

CLIRun runLocated(const Context& ctx, const ToolLocation& location,
                  const std::vector<std::string>& args) {
  std::unique_ptr<ToolProcess> command = commandFor(ctx, location, args);
  BoundedBuffer output(kOutputLimit);
  BoundedBuffer error(kErrorLimit);
  command->copyStdoutTo(output);
  command->copyStderrTo(error);
  Result<std::int64_t> status = command->run();
  command.reset();  // the child has ended and every stream is closed
  if (ctx.done()) return {.output = {}, .error = ctx.err()};
  if (!status) return {.output = {}, .error = status.error()};
  if (*status != 0) return {.output = output.text(), .error = makeCLIError(*status, error.text())};
  return {.output = output.text(), .error = {}};
}

}  // namespace pelloquin
