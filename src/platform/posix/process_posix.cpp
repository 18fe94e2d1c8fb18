// Child processes on POSIX systems: posix_spawn with an explicit program path,
// pipes created close-on-exec (so no other child inherits them), and a second
// "wake" pipe per end so that `close` from another thread interrupts a poll.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/pipe_end_state.h"
#include "platform/posix/unique_descriptor.h"
#include "platform/process.h"

extern char** environ;

namespace pelloquin {
namespace {

Error systemError(const std::string& what, int code) {
  return Error::make(what + ": " + std::strerror(code), code);
}

using Fd = posix::UniqueDescriptor;

Result<std::pair<Fd, Fd>> makePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return systemError("could not create a pipe", errno);
  return std::pair<Fd, Fd>(Fd(fds[0]), Fd(fds[1]));
}

Error closedError() {
  static const Error error = Error::make("the pipe was closed");
  return error;
}

// One parent end with its wake pipe. Whoever finishes last releases the
// descriptors: `close` when no transfer is under way, else the transfer.
struct PipeEnd {
  PipeEndState state;
  Fd fd;
  Fd wakeRead;
  Fd wakeWrite;

  static Result<std::unique_ptr<PipeEnd>> make(Fd fd) {
    auto wake = makePipe();
    if (!wake) return wake.error();
    if (fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
      return systemError("could not set up a pipe", errno);
    }
    auto end = std::make_unique<PipeEnd>();
    end->fd = std::move(fd);
    end->wakeRead = std::move(wake->first);
    end->wakeWrite = std::move(wake->second);
    return end;
  }

  void release() {
    fd.reset();
    wakeRead.reset();
    wakeWrite.reset();
  }

  bool begin() { return state.begin(); }
  // True when the end was closed meanwhile (and is now released).
  bool end() {
    return state.end([this] { release(); });
  }
  void close() {
    state.close(
        [this] {
          char one = 1;
          (void)!::write(wakeWrite.get(), &one, 1);
        },
        [this] { release(); });
  }

  Result<std::size_t> readSome(std::span<char> buffer) {
    for (;;) {
      ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        return systemError("could not read from a pipe", errno);
      Result<bool> ready = waitReady(POLLIN);
      if (!ready) return ready.error();
      if (!*ready) return closedError();
    }
  }

  // Waits until the pipe is ready for `events` or the end is closed; false
  // when closed.
  Result<bool> waitReady(short events) {
    pollfd fds[2] = {{fd.get(), events, 0}, {wakeRead.get(), POLLIN, 0}};
    for (;;) {
      int n = poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return systemError("could not wait for a pipe", errno);
      }
      if (fds[1].revents != 0) return false;
      if (fds[0].revents != 0) return true;
    }
  }
};

void ignoreBrokenPipes() {
  // A write into a pipe whose reader has gone must fail with EPIPE rather than
  // kill this process. Children get the default disposition back at spawn.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      signal(SIGPIPE, SIG_IGN);
    }
  });
}

}  // namespace

struct PipeIn::State {
  std::unique_ptr<PipeEnd> end;
};

struct PipeOut::State {
  std::unique_ptr<PipeEnd> end;
};

PipeIn::PipeIn(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeIn::PipeIn(PipeIn&&) noexcept = default;
PipeIn& PipeIn::operator=(PipeIn&&) noexcept = default;
PipeIn::~PipeIn() { close(); }

Result<std::size_t> PipeIn::read(std::span<char> buffer) {
  PipeEnd* end = state_ ? state_->end.get() : nullptr;
  if (!end || !end->begin()) return closedError();
  Result<std::size_t> result = end->readSome(buffer);
  if (end->end()) return closedError();
  return result;
}

void PipeIn::close() {
  if (state_ && state_->end) state_->end->close();
}

PipeOut::PipeOut(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeOut::PipeOut(PipeOut&&) noexcept = default;
PipeOut& PipeOut::operator=(PipeOut&&) noexcept = default;
PipeOut::~PipeOut() { close(); }

Error PipeOut::write(std::string_view bytes) {
  PipeEnd* end = state_ ? state_->end.get() : nullptr;
  if (!end || !end->begin()) return closedError();
  Error failure;
  while (!bytes.empty()) {
    ssize_t n = ::write(end->fd.get(), bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      failure = systemError("could not write to a pipe", errno);
      break;
    }
    auto ready = end->waitReady(POLLOUT);
    if (!ready || !*ready) {
      failure = ready ? closedError() : ready.error();
      break;
    }
  }
  if (end->end()) return closedError();
  return failure;
}

void PipeOut::close() {
  if (state_ && state_->end) state_->end->close();
}

struct Process::State {
  pid_t pid = -1;
  std::mutex mutex;
  bool reaped = false;
  std::int64_t status = -1;
};

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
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

std::uint32_t Process::id() const { return static_cast<std::uint32_t>(state_->pid); }

Result<std::int64_t> Process::wait() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->reaped) return state_->status;
  }
  // Wait without reaping, so that `terminate` on another thread can never
  // signal a process that has been reaped and whose id was given to another.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno == EINTR) continue;
    int code = errno;
    std::lock_guard lock(state_->mutex);
    if (state_->reaped) return state_->status;  // another waiter reaped it meanwhile
    return systemError("could not wait for a process", code);
  }
  std::lock_guard lock(state_->mutex);
  if (!state_->reaped) {
    int status = 0;
    while (waitpid(state_->pid, &status, 0) < 0) {
      if (errno != EINTR) return systemError("could not wait for a process", errno);
    }
    state_->reaped = true;
    if (WIFEXITED(status))
      state_->status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      state_->status = 128 + WTERMSIG(status);
  }
  return state_->status;
}

void Process::terminate() {
  std::lock_guard lock(state_->mutex);
  if (!state_->reaped) kill(state_->pid, SIGKILL);
}

Result<StartedProcess> Process::start(const ProcessOptions& options) {
  if (options.program.empty() || options.program.front() != '/') {
    return Error::make("cannot start a program by a path that is not absolute: " + options.program);
  }
  for (const std::string& argument : options.arguments) {
    if (argument.find('\0') != std::string::npos) {
      return Error::make("cannot pass an argument that holds a NUL character");
    }
  }
  ignoreBrokenPipes();

  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return systemError("could not open the null device", errno);

  // For each standard stream: the child's end, and the parent's end if piped.
  Fd childEnds[3];
  Fd parentEnds[3];
  const Stream modes[3] = {options.input, options.output, options.error};
  for (int stream = 0; stream < 3; ++stream) {
    if (modes[stream] == Stream::Null) continue;
    auto pipe = makePipe();
    if (!pipe) return pipe.error();
    if (stream == 0) {
      childEnds[0] = std::move(pipe->first);
      parentEnds[0] = std::move(pipe->second);
    } else {
      childEnds[stream] = std::move(pipe->second);
      parentEnds[stream] = std::move(pipe->first);
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  struct Cleanup {
    posix_spawn_file_actions_t* actions;
    posix_spawnattr_t* attributes;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(actions);
      posix_spawnattr_destroy(attributes);
    }
  } cleanup{&actions, &attributes};

  for (int stream = 0; stream < 3; ++stream) {
    int from = childEnds[stream] ? childEnds[stream].get() : null.get();
    posix_spawn_file_actions_adddup2(&actions, from, stream);
  }
  // Ours are all close-on-exec; this also keeps out any descriptor that
  // another library left inheritable.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(options.program.c_str()));
  for (const std::string& argument : options.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int failed =
      posix_spawn(&pid, options.program.c_str(), &actions, &attributes, argv.data(), environ);
  if (failed != 0) return systemError("could not start " + options.program, failed);

  auto state = std::make_unique<Process::State>();
  state->pid = pid;
  StartedProcess started{Process(std::move(state)), nullptr, nullptr, nullptr};
  for (Fd& end : childEnds) end.reset();  // only the child holds these now

  auto wrapIn = [](Fd fd) -> Result<std::unique_ptr<PipeIn>> {
    auto end = PipeEnd::make(std::move(fd));
    if (!end) return end.error();
    auto state = std::make_unique<PipeIn::State>();
    state->end = std::move(end).value();
    return std::make_unique<PipeIn>(std::move(state));
  };
  if (parentEnds[0]) {
    auto end = PipeEnd::make(std::move(parentEnds[0]));
    if (!end) return end.error();
    auto state = std::make_unique<PipeOut::State>();
    state->end = std::move(end).value();
    started.input = std::make_unique<PipeOut>(std::move(state));
  }
  if (parentEnds[1]) {
    auto in = wrapIn(std::move(parentEnds[1]));
    if (!in) return in.error();
    started.output = std::move(in).value();
  }
  if (parentEnds[2]) {
    auto in = wrapIn(std::move(parentEnds[2]));
    if (!in) return in.error();
    started.error = std::move(in).value();
  }
  return started;
}

}  // namespace pelloquin
