#pragma once
// Helpers for tests that start our fake tool (fake_tool.cpp, which documents
// the environment variables that drive it): where it is, what it prints, the
// environment it inherits, scratch folders, and a look at processes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelloquin::test_support {

// The absolute path of the fake tool, built beside the test binary.
std::string fakeToolPath();

// The first `count` bytes that FAKE_TOOL_STDOUT_BYTES and _STDERR_BYTES write.
std::string fakePattern(std::size_t count);

// The NUL-terminated fields of a FAKE_TOOL_REPORT=argv answer.
std::vector<std::string> splitReport(const std::string& report);

std::string utf8Path(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(const std::string& text);

// Sets (or, with nullopt, removes) a variable of this process's environment,
// which children inherit, and restores the earlier value when dropped.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A fresh folder under the system's temporary folder, removed when dropped.
class TempFolder {
 public:
  explicit TempFolder(const std::string& leaf = "pelloquin-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 path of `name` inside the folder.
  std::string file(const std::string& name) const;
  // Writes `bytes` to `name` inside the folder and returns its UTF-8 path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string readWholeFile(const std::string& path);
// The process id written by FAKE_TOOL_PID_FILE (0 when the file is absent),
// waiting up to `patience` for it to appear.
std::uint32_t readPidFile(const std::string& path, int patienceMs = 0);

bool processAlive(std::uint32_t pid);
void killProcess(std::uint32_t pid);
// Ids of the processes whose parent is this process and that still run (on
// POSIX also those that ended but were never waited for).
std::vector<std::uint32_t> runningChildren();

}  // namespace pelloquin::test_support

namespace pelloquin::test_support {

// An inheritable pipe of the test's own, as a careless library might leave
// one open. A child that inherited its writing end would hold it open.
class StrayPipe {
 public:
  StrayPipe();
  ~StrayPipe();
  StrayPipe(const StrayPipe&) = delete;
  StrayPipe& operator=(const StrayPipe&) = delete;
  void closeWritingEnd();
  // Blocks until the pipe ends (true) or yields data or fails (false).
  bool readsEndOfStream();

 private:
  std::intptr_t read_ = -1;
  std::intptr_t write_ = -1;
};

}  // namespace pelloquin::test_support
