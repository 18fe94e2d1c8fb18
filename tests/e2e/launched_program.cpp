#include "e2e/launched_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace pelloquin::test_support {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// `in` < 0: standard input on /dev/null; otherwise a pipe whose writing end
// comes back in *in.
pid_t spawn(const std::vector<std::string>& argv, int* out, int* err, int* in = nullptr) {
  int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return -1;
  if (in && pipe2(inPipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (in) {
    close(inPipe[0]);
    *in = inPipe[1];
  }
  *out = outPipe[0];
  *err = errPipe[0];
  return pid;
}

}  // namespace

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

std::vector<std::string> launchCommand() {
  std::vector<std::string> command;
  const char* launch = std::getenv("PELLOQUIN_LAUNCH");
  std::stringstream parts(launch ? launch : "");
  for (std::string part; std::getline(parts, part, ';');) {
    if (!part.empty()) command.push_back(part);
  }
  return command;
}

std::string launchedProgramPath() {
  std::vector<std::string> command = launchCommand();
  if (command.empty()) return {};
  std::error_code error;
  std::string path = std::filesystem::canonical(command.back(), error).string();
  if (error) return {};
  if (!path.ends_with(".exe")) return path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "Z:" + path;
}

LaunchedProgram::LaunchedProgram(const std::vector<std::string>& arguments,
                                 std::vector<std::string> command) {
  for (const std::string& a : arguments) command.push_back(a);
  pid_ = spawn(command, &out_, &err_);
}

LaunchedProgram::LaunchedProgram(const std::vector<std::string>& arguments,
                                 const std::string& input) {
  std::vector<std::string> command = launchCommand();
  for (const std::string& a : arguments) command.push_back(a);
  int in = -1;
  pid_ = spawn(command, &out_, &err_, &in);
  in_ = in;
  send(input);
  if (in_ >= 0) close(in_);
  in_ = -1;
}

LaunchedProgram::LaunchedProgram(std::vector<std::string> command, Input) {
  pid_ = spawn(command, &out_, &err_, &in_);
}

bool LaunchedProgram::send(const std::string& text) {
  if (in_ < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(in_, text.data() + written, text.size() - written);
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

LaunchedProgram::~LaunchedProgram() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0 && !exitCode_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

std::optional<std::string> LaunchedProgram::readLine(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    std::size_t feed = pending_.find('\n');
    if (feed != std::string::npos) {
      std::string line = pending_.substr(0, feed + 1);
      pending_.erase(0, feed + 1);
      return line;
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string LaunchedProgram::readMore(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string more = std::move(pending_);
  pending_.clear();
  while (remainingMs(deadline) > 0) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) <= 0) break;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    more.append(buffer, static_cast<std::size_t>(n));
  }
  return more;
}

std::optional<int> LaunchedProgram::waitExit(std::chrono::milliseconds timeout) {
  if (exitCode_) return exitCode_;
  auto deadline = Clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string LaunchedProgram::standardError() {
  std::string text;
  char buffer[4096];
  while (true) {
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    ssize_t n = read(err_, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::string runToEnd(const std::vector<std::string>& command, std::chrono::milliseconds timeout,
                     int* exitCode) {
  LaunchedProgram program({}, command);
  std::string out = program.readMore(timeout);
  auto code = program.waitExit(std::chrono::seconds(5));
  if (exitCode) *exitCode = code.value_or(-1);
  return out;
}

std::set<unsigned long> listeningSocketInodes() {
  std::set<unsigned long> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      if (state == "0A") inodes.insert(inode);  // LISTEN
    }
  }
  return inodes;
}

std::set<unsigned long> socketInodesOf(pid_t pid) {
  std::set<unsigned long> inodes;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  if (!d) return inodes;
  while (dirent* entry = readdir(d)) {
    char target[256] = {};
    std::string path = dir + "/" + entry->d_name;
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string link(target, static_cast<std::size_t>(n));
    if (link.starts_with("socket:[")) inodes.insert(std::stoul(link.substr(8)));
  }
  closedir(d);
  return inodes;
}

std::optional<DashboardAddress> parseAddress(const std::string& line) {
  static const std::regex format(R"(^http://(127\.0\.0\.1:([1-9][0-9]*))/#([A-Za-z0-9_-]{43})\n$)");
  std::smatch m;
  if (!std::regex_match(line, m, format)) return std::nullopt;
  int port = std::stoi(m[2].str());
  if (port > 65535) return std::nullopt;
  return DashboardAddress{m[1].str(), static_cast<unsigned short>(port), m[3].str()};
}

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace pelloquin::test_support
