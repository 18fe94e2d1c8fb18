// The fake-tool helpers that ask the system: Linux (/proc).
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/fake_tool.h"

namespace pelloquin::test_support {

std::string fakeToolPath() {
  return utf8Path(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fake_tool");
}

ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<std::string> value)
    : name_(name) {
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

namespace {

// The state letter and parent id from /proc/<pid>/stat.
bool readStat(std::uint32_t pid, char& state, std::uint32_t& parent) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 4 >= text.size()) return false;
  state = text[close + 2];
  parent = static_cast<std::uint32_t>(std::strtoul(text.c_str() + close + 4, nullptr, 10));
  return true;
}

}  // namespace

bool processAlive(std::uint32_t pid) {
  char state = 0;
  std::uint32_t parent = 0;
  return readStat(pid, state, parent) && state != 'Z' && state != 'X';
}

void killProcess(std::uint32_t pid) {
  if (pid != 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

std::vector<std::uint32_t> runningChildren() {
  std::vector<std::uint32_t> children;
  auto self = static_cast<std::uint32_t>(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    char state = 0;
    std::uint32_t parent = 0;
    auto pid = static_cast<std::uint32_t>(std::stoul(name));
    if (readStat(pid, state, parent) && parent == self) children.push_back(pid);  // zombies too
  }
  return children;
}

}  // namespace pelloquin::test_support

namespace pelloquin::test_support {

StrayPipe::StrayPipe() {
  int fds[2];
  if (pipe(fds) == 0) {  // deliberately without O_CLOEXEC
    read_ = fds[0];
    write_ = fds[1];
  }
}

StrayPipe::~StrayPipe() {
  closeWritingEnd();
  if (read_ >= 0) close(static_cast<int>(read_));
}

void StrayPipe::closeWritingEnd() {
  if (write_ >= 0) close(static_cast<int>(write_));
  write_ = -1;
}

bool StrayPipe::readsEndOfStream() {
  char byte;
  return read_ >= 0 && read(static_cast<int>(read_), &byte, 1) == 0;
}

}  // namespace pelloquin::test_support
