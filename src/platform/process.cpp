// The parts of child processes that both platforms share: the pipe ends over
// the platform's channels, the checks before a start, and the life of a
// `Process` (its child ended when it is dropped; a detached one holds none).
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
PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
  if (this != &other) {
    close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}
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

Error notOurChildError() {
  static const Error error = Error::make("a detached program is not ours to wait for");
  return error;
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
  const bool piped = options.input == Stream::Pipe || options.output == Stream::Pipe ||
                     options.error == Stream::Pipe;
  if (options.detach == Detach::Yes && piped) {
    return Error::make("cannot keep a pipe to a program that is detached");
  }
  return {};
}

Process::Process(StatePointer state, PipeOut input, PipeIn output, PipeIn error)
    : input(std::move(input)),
      output(std::move(output)),
      error(std::move(error)),
      state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    endChild();
    input = std::move(other.input);
    output = std::move(other.output);
    error = std::move(other.error);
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
