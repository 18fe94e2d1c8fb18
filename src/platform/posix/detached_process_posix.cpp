// Detached start on POSIX: fork a middle process that calls setsid, forks the
// program and exits; the program's exec is reported through a close-on-exec
// pipe, so the caller learns whether it started without waiting for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/detached_process.h"
#include "platform/posix/unique_descriptor.h"

namespace pelloquin {
namespace {

// Only async-signal-safe calls from here on: we are a fork of a process that
// may have other threads.
[[noreturn]] void reportAndExit(int report, int code) {
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] void becomeProgram(const char* program, char* const* argv, int report) {
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0) reportAndExit(report, errno);
  for (int stream = 0; stream < 3; ++stream) {
    if (::dup2(null, stream) < 0) reportAndExit(report, errno);
  }
  if (null > 2) ::close(null);
  // It holds no caller's folder: the folder may be removed while it runs.
  if (::chdir("/") != 0) reportAndExit(report, errno);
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

}  // namespace

Error startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty() || program.front() != '/') {
    return Error::make("cannot start a program by a path that is not absolute: " + program);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Error::fromErrno("could not make a pipe", errno);
  posix::UniqueDescriptor reading(ends[0]);
  posix::UniqueDescriptor writing(ends[1]);

  pid_t middle = ::fork();
  if (middle < 0) return Error::fromErrno("could not start a process", errno);
  if (middle == 0) {
    if (::setsid() < 0) reportAndExit(writing.get(), errno);
    pid_t started = ::fork();
    if (started < 0) reportAndExit(writing.get(), errno);
    if (started == 0) becomeProgram(program.c_str(), argv.data(), writing.get());
    ::_exit(0);
  }
  writing.reset();

  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe ends when the program's exec succeeded (close-on-exec) or it
  // reported why it failed.
  int code = 0;
  ssize_t got;
  do {
    got = ::read(reading.get(), &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof code)) {
    return Error::fromErrno("could not start " + program, code);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error::make("the process that starts " + program + " failed");
  }
  return {};
}

}  // namespace pelloquin
