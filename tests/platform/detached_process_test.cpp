#include "platform/process.h"
#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/scope_guard.h"
#include "support/fake_tool.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/unique_resource.h"
#else
#include <unistd.h>

#include <filesystem>
#endif

namespace pelloquin {
namespace {

using test_support::ScopedEnvironment;

Error startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  Result<Process> started =
      Process::start({.program = program, .arguments = arguments, .detach = Detach::Yes});
  if (started) {
    EXPECT_EQ(started->id(), 0u) << "a detached program is not ours";
    EXPECT_FALSE(started->wait().ok()) << "a detached program is not ours to wait for";
  }
  return started.error();
}

// Starts the fake tool detached, sleeping, and answers its process id.
std::uint32_t startSleepingFake(const test_support::TempFolder& folder, const std::string& name) {
  const std::string pidFile = folder.file(name);
  ScopedEnvironment writePid("FAKE_TOOL_PID_FILE", pidFile);
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "30000");
  Error started = startDetached(test_support::fakeToolPath(), {"an argument", "with \"quotes\""});
  EXPECT_FALSE(started.failed()) << started.message();
  return started ? 0 : test_support::readPidFile(pidFile, 30000);
}

TEST(DetachedProcess, StartsAProgramThatHoldsNothingOfOursAndIsNotOurChild) {
  test_support::TempFolder folder;
  test_support::StrayPipe stray;  // inheritable, as a careless library might leave one
  const std::uint32_t pid = startSleepingFake(folder, "pid");
  ASSERT_NE(pid, 0u);
  ScopeGuard end([pid] { test_support::killProcess(pid); });
  stray.closeWritingEnd();
  EXPECT_TRUE(stray.readsEndOfStream()) << "the program holds a pipe of ours";
  EXPECT_TRUE(test_support::processAlive(pid));
#ifndef _WIN32
  // Started through a middle process that has exited: not our child (on
  // Windows no live link remains once the starter is gone, which a test
  // cannot watch from inside the starter).
  std::vector<std::uint32_t> children = test_support::runningChildren();
  EXPECT_EQ(std::find(children.begin(), children.end(), pid), children.end()) << "our child";
  namespace fs = std::filesystem;
  const fs::path self = "/proc/" + std::to_string(pid);
  // The session of the middle process, which has gone: not ours.
  EXPECT_NE(::getsid(static_cast<pid_t>(pid)), ::getsid(0)) << "in our session";
  EXPECT_NE(::getpgid(static_cast<pid_t>(pid)), ::getpgid(0)) << "in our process group";
  std::vector<std::string> descriptors;
  for (const auto& entry : fs::directory_iterator(self / "fd")) {
    descriptors.push_back(entry.path().filename().string() + " " +
                          fs::read_symlink(entry.path()).string());
  }
  std::sort(descriptors.begin(), descriptors.end());
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));
  EXPECT_EQ(fs::read_symlink(self / "cwd"), fs::path("/")) << "it holds no folder of ours";
#endif
}

TEST(DetachedProcess, SaysWhenTheProgramCannotStart) {
  test_support::TempFolder folder;
  EXPECT_TRUE(startDetached(folder.file("no-such-program"), {}).failed());
  EXPECT_TRUE(startDetached("fake_tool", {}).failed()) << "a path that is not absolute";
  const std::string self = programPath();
  EXPECT_NE(self.find("process_tests"), std::string::npos) << self;
}

#ifdef _WIN32
// In a job that lets no child leave, the program would end with the job:
// no start. Where the job allows it, the program leaves it.
TEST(DetachedProcess, LeavesAJobThatAllowsItAndIsNotStartedInOneThatDoesNot) {
  win32::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  ASSERT_TRUE(job);
  auto limit = [&](DWORD flags) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION information{};
    information.BasicLimitInformation.LimitFlags = flags;
    return SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &information,
                                   sizeof information) != FALSE;
  };
  ASSERT_TRUE(limit(0));
  ASSERT_TRUE(AssignProcessToJobObject(job.get(), GetCurrentProcess()));
  // This process stays in the job: the children of later tests leave it silently.
  ScopeGuard release([&] { limit(JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK); });

  Error refused = startDetached(test_support::fakeToolPath(), {});
  EXPECT_TRUE(refused.failed());
  EXPECT_EQ(refused.message(), "this process's job lets no child leave it");

  ASSERT_TRUE(limit(JOB_OBJECT_LIMIT_BREAKAWAY_OK));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION readBack{};
  ASSERT_TRUE(QueryInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &readBack,
                                        sizeof readBack, nullptr));
  if (!(readBack.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_BREAKAWAY_OK)) {
    // Wine 8 keeps no job limits: every job there reads as one that allows
    // no breakaway, and the status line then does its work itself.
    GTEST_SKIP() << "this system does not report a job's limits";
  }
  test_support::TempFolder folder;
  const std::uint32_t pid = startSleepingFake(folder, "pid");
  ASSERT_NE(pid, 0u);
  ScopeGuard end([pid] { test_support::killProcess(pid); });
  win32::UniqueHandle started(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  ASSERT_TRUE(started);
  BOOL inJob = TRUE;
  ASSERT_TRUE(IsProcessInJob(started.get(), job.get(), &inJob));
  EXPECT_FALSE(inJob) << "the program stayed in the job";
}
#endif

}  // namespace
}  // namespace pelloquin
