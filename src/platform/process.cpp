// The parts of child processes that both platforms share: the pipe ends over
// the platform's channels, the checks before a start, and the life of a
// `Process` (its child ended when it is dropped).
#include "platform/process.h"

#include "platform/pipe_channel.h"

namespace pelloquin {

Error pipeClosedError() {
  static const Error error = Error::make("the pipe was closed");
  return error;
}

bool PipeChannel::begin() {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  busy_ = true;
  return true;
}

bool PipeChannel::end() {
  std::lock_guard lock(mutex_);
  busy_ = false;
  if (closed_) release();
  return closed_;
}

void PipeChannel::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  if (busy_)
    wake();
  else
    release();
}

PipeEnd::PipeEnd(std::unique_ptr<PipeChannel> channel) : channel_(std::move(channel)) {}
PipeEnd::PipeEnd(PipeEnd&&) noexcept = default;
PipeEnd& PipeEnd::operator=(PipeEnd&&) noexcept = default;
PipeEnd::~PipeEnd() { close(); }

void PipeEnd::close() {
  if (channel_) channel_->close();
}

Result<std::size_t> PipeIn::read(std::span<char> buffer) {
  if (!channel_ || !channel_->begin()) return pipeClosedError();
  Result<std::size_t> read = channel_->readSome(buffer);
  if (channel_->end()) return pipeClosedError();
  return read;
}

Error PipeOut::write(std::string_view bytes) {
  if (!channel_ || !channel_->begin()) return pipeClosedError();
  Error failure;
  while (!bytes.empty() && !failure) {
    Result<std::size_t> written = channel_->writeSome(bytes);
    if (written)
      bytes.remove_prefix(*written);
    else
      failure = written.error();
  }
  if (channel_->end()) return pipeClosedError();
  return failure;
}

Error checkStartable(const ProcessOptions& options, bool programIsAbsolute) {
  if (!programIsAbsolute) {
    return Error::make("cannot start a program by a path that is not absolute: " + options.program);
  }
  for (const std::string& argument : options.arguments) {
    if (argument.find('\0') != std::string::npos) {
      return Error::make("cannot pass an argument that holds a NUL character");
    }
  }
  return {};
}

StartedProcess startedProcess(Process process, ParentEnds ends) {
  StartedProcess started{std::move(process), nullptr, nullptr, nullptr};
  if (ends[0]) started.input = std::make_unique<PipeOut>(std::move(ends[0]));
  if (ends[1]) started.output = std::make_unique<PipeIn>(std::move(ends[1]));
  if (ends[2]) started.error = std::make_unique<PipeIn>(std::move(ends[2]));
  return started;
}

Process::Process(StatePointer state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    endChild();
    state_ = std::move(other.state_);
  }
  return *this;
}

Process::~Process() { endChild(); }

void Process::endChild() {
  if (!state_) return;
  terminate();
  (void)wait();
}

}  // namespace pelloquin
