#pragma once
// Starts the real program for end-to-end tests: natively, or under Wine when
// PELLOQUIN_LAUNCH names "wine-exec.sh;Pelloquin.exe". Standard output and
// standard error are piped back; the process is killed if still running when
// the object goes away.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelloquin::test_support {

// Sets a variable of this process's environment, which launched programs
// inherit, for the life of the object; then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The launch command from PELLOQUIN_LAUNCH, split at ';'.
std::vector<std::string> launchCommand();

// The full path the launched program reports for itself: its file's real
// path, under Wine as the Windows path of drive Z:.
std::string launchedProgramPath();

class LaunchedProgram {
 public:
  explicit LaunchedProgram(const std::vector<std::string>& arguments,
                           std::vector<std::string> command = launchCommand());
  // The same with `input` written to its standard input, which is then closed.
  LaunchedProgram(const std::vector<std::string>& arguments, const std::string& input);
  // `command` alone, its standard input a pipe that `send` writes to, closed
  // when the object goes away.
  enum class Input { Piped };
  LaunchedProgram(std::vector<std::string> command, Input);
  ~LaunchedProgram();
  LaunchedProgram(const LaunchedProgram&) = delete;
  LaunchedProgram& operator=(const LaunchedProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Reads standard output until a line feed arrives or the timeout passes.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Whatever else arrives on standard output within `timeout`.
  std::string readMore(std::chrono::milliseconds timeout);
  // Waits for the exit; the exit code, or nullopt on timeout.
  std::optional<int> waitExit(std::chrono::milliseconds timeout);
  std::string standardError();
  // Writes all of `text` to a piped standard input; false when it could not.
  bool send(const std::string& text);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
  std::optional<int> exitCode_;
};

// Runs a command to its end and returns its standard output.
std::string runToEnd(const std::vector<std::string>& command, std::chrono::milliseconds timeout,
                     int* exitCode = nullptr);

// Inodes of the TCP sockets listening on this machine, and of the sockets a
// process holds open: together they tell whether a process opened a listener.
std::set<unsigned long> listeningSocketInodes();
std::set<unsigned long> socketInodesOf(pid_t pid);

struct DashboardAddress {
  std::string host;  // 127.0.0.1:port
  unsigned short port = 0;
  std::string key;
};
std::optional<DashboardAddress> parseAddress(const std::string& line);

// A process's resident memory from /proc, in KiB; -1 when it cannot be read.
long residentKiB(pid_t pid);

}  // namespace pelloquin::test_support
