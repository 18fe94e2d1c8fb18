// Child processes on POSIX systems: posix_spawn with an explicit program path,
// pipes created close-on-exec (so no other child inherits them), and a second
// "wake" pipe per parent end so that `close` from another thread interrupts a
// poll. A detached program is started by a forked middle process that calls
// setsid, forks the program and exits; the program's exec is reported through
// a close-on-exec pipe, so the start learns whether it worked without waiting
// for the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/pipe_channel.h"
#include "platform/posix/unique_descriptor.h"
#include "platform/process.h"
#include "platform/scope_guard.h"
#include "platform/try.h"

extern char** environ;

namespace pelloquin {
namespace {

using Fd = posix::UniqueDescriptor;

struct PipePair {
  Fd readEnd;
  Fd writeEnd;
};

Result<PipePair> makePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Error::fromErrno("could not create a pipe", errno);
  return PipePair{Fd(fds[0]), Fd(fds[1])};
}

// One parent end, non-blocking, with the wake pipe that `close` writes to.
class PosixChannel final : public PipeChannel {
 public:
  static Result<std::unique_ptr<PipeChannel>> make(Fd fd) {
    if (fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
      return Error::fromErrno("could not set up a pipe", errno);
    }
    PipePair wake = TRY(makePipe());
    return std::unique_ptr<PipeChannel>(new PosixChannel(std::move(fd), std::move(wake)));
  }

  Result<std::size_t> readSome(std::span<char> buffer) override {
    return transfer([&] { return ::read(fd_.get(), buffer.data(), buffer.size()); }, POLLIN,
                    "could not read from a pipe");
  }
  Result<std::size_t> writeSome(std::string_view bytes) override {
    return transfer([&] { return ::write(fd_.get(), bytes.data(), bytes.size()); }, POLLOUT,
                    "could not write to a pipe");
  }

 protected:
  void wake() override {
    char one = 1;
    (void)!::write(wake_.writeEnd.get(), &one, 1);
  }
  void release() override {
    fd_.reset();
    wake_.readEnd.reset();
    wake_.writeEnd.reset();
  }

 private:
  PosixChannel(Fd fd, PipePair wake) : fd_(std::move(fd)), wake_(std::move(wake)) {}

  // Repeats `move` (a read or write) until it moves bytes or fails, waiting
  // for `events` whenever the pipe is not ready.
  template <class Move>
  Result<std::size_t> transfer(Move move, short events, const char* failure) {
    for (;;) {
      ssize_t n = move();
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Error::fromErrno(failure, errno);
      TRY(waitReady(events));
    }
  }

  // Waits until the pipe is ready for `events`; pipeClosedError once `close`
  // has woken the wait.
  Error waitReady(short events) {
    pollfd fds[2] = {{fd_.get(), events, 0}, {wake_.readEnd.get(), POLLIN, 0}};
    for (;;) {
      int n = poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error::fromErrno("could not wait for a pipe", errno);
      }
      if (fds[1].revents != 0) return pipeClosedError();
      if (fds[0].revents != 0) return {};
    }
  }

  Fd fd_;
  PipePair wake_;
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

// The child's end of each standard stream (none: the null device), and the
// parent's end of each pipe.
struct ChildStreams {
  Fd child[3];
  std::unique_ptr<PipeChannel> parent[3];
};

Result<ChildStreams> makeStreams(const ProcessOptions& options) {
  ChildStreams streams;
  const Stream modes[3] = {options.input, options.output, options.error};
  for (int stream = 0; stream < 3; ++stream) {
    if (modes[stream] == Stream::Null) continue;
    PipePair pipe = TRY(makePipe());
    const bool childReads = stream == 0;
    streams.child[stream] = std::move(childReads ? pipe.readEnd : pipe.writeEnd);
    streams.parent[stream] =
        TRY(PosixChannel::make(std::move(childReads ? pipe.writeEnd : pipe.readEnd)));
  }
  return streams;
}

// The child's standard streams, nothing else inherited, and its folder.
void addFileActions(posix_spawn_file_actions_t& actions, const Fd (&child)[3], const Fd& null,
                    const std::string& workingDirectory) {
  for (int stream = 0; stream < 3; ++stream) {
    int from = child[stream] ? child[stream].get() : null.get();
    posix_spawn_file_actions_adddup2(&actions, from, stream);
  }
  // Ours are all close-on-exec; this also keeps out any descriptor that
  // another library left inheritable.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  }
}

// The child starts with SIGPIPE at its default and no signal blocked.
void addSignalDefaults(posix_spawnattr_t& attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// The program's argument vector; it points into `options`.
std::vector<char*> argumentVector(const ProcessOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(options.program.c_str()));
  for (const std::string& argument : options.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

Result<pid_t> spawn(const ProcessOptions& options, const ChildStreams& streams, const Fd& null) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  ScopeGuard destroy([&] {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  });
  addFileActions(actions, streams.child, null, options.workingDirectory);
  addSignalDefaults(attributes);

  std::vector<char*> argv = argumentVector(options);
  pid_t pid = -1;
  int failed =
      posix_spawn(&pid, options.program.c_str(), &actions, &attributes, argv.data(), environ);
  if (failed != 0) return Error::fromErrno("could not start " + options.program, failed);
  return pid;
}

// Only async-signal-safe calls in the forks below: we may have other threads.
[[noreturn]] void reportAndExit(int report, int code) {
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

// The detached program's side of its start: the null device for its streams,
// its folder, no descriptor of ours, default signals, then the program.
[[noreturn]] void becomeDetached(const char* program, char* const* argv, const char* folder,
                                 int null, int report) {
  for (int stream = 0; stream < 3; ++stream) {
    // dup2 onto itself would keep the close-on-exec flag.
    const bool same = null == stream;
    if (same ? ::fcntl(stream, F_SETFD, 0) < 0 : ::dup2(null, stream) < 0) {
      reportAndExit(report, errno);
    }
  }
  if (::chdir(folder) != 0) reportAndExit(report, errno);
    // Our own descriptors are close-on-exec already; any a library opened
    // without that flag are closed with the exec too.
#ifdef SYS_close_range
  (void)::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::execv(program, argv);
  reportAndExit(report, errno);
}

Error spawnDetached(const ProcessOptions& options, const Fd& null) {
  std::vector<char*> argv = argumentVector(options);
  const char* folder = options.workingDirectory.empty() ? "/" : options.workingDirectory.c_str();
  PipePair report = TRY(makePipe());
  pid_t middle = ::fork();
  if (middle < 0) return Error::fromErrno("could not start a process", errno);
  if (middle == 0) {
    const int writing = report.writeEnd.get();
    if (::setsid() < 0) reportAndExit(writing, errno);
    pid_t started = ::fork();
    if (started < 0) reportAndExit(writing, errno);
    if (started == 0) becomeDetached(argv[0], argv.data(), folder, null.get(), writing);
    ::_exit(0);
  }
  report.writeEnd.reset();

  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe ends when the program's exec succeeded (close-on-exec) or it
  // reported why it failed.
  int code = 0;
  ssize_t got;
  do {
    got = ::read(report.readEnd.get(), &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof code)) {
    return Error::fromErrno("could not start " + options.program, code);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error::make("the process that starts " + options.program + " failed");
  }
  return {};
}

}  // namespace

struct Process::State {
  pid_t pid = -1;
  std::mutex mutex;
  bool reaped = false;
  std::int64_t status = -1;
};

void Process::StateDeleter::operator()(State* state) const noexcept { delete state; }

std::uint32_t Process::id() const { return state_ ? static_cast<std::uint32_t>(state_->pid) : 0; }

Result<std::int64_t> Process::wait() {
  if (!state_) return notOurChildError();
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
    return Error::fromErrno("could not wait for a process", code);
  }
  std::lock_guard lock(state_->mutex);
  if (!state_->reaped) {
    int status = 0;
    while (waitpid(state_->pid, &status, 0) < 0) {
      if (errno != EINTR) return Error::fromErrno("could not wait for a process", errno);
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
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  if (!state_->reaped) kill(state_->pid, SIGKILL);
}

Result<Process> Process::start(const ProcessOptions& options) {
  TRY(checkStartable(options, !options.program.empty() && options.program.front() == '/'));
  ignoreBrokenPipes();
  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return Error::fromErrno("could not open the null device", errno);
  if (options.detach == Detach::Yes) {
    TRY(spawnDetached(options, null));
    return Process(nullptr, PipeOut(), PipeIn(), PipeIn());
  }
  ChildStreams streams = TRY(makeStreams(options));
  pid_t pid = TRY(spawn(options, streams, null));
  StatePointer state(new State{.pid = pid});
  // The child's ends go with `streams`: only the child holds them now.
  return Process(std::move(state), PipeOut(std::move(streams.parent[0])),
                 PipeIn(std::move(streams.parent[1])), PipeIn(std::move(streams.parent[2])));
}

}  // namespace pelloquin
