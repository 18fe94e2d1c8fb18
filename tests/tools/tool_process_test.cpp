/*
 * Runs a real child process, the fake tool, through runLocated and startLocated and checks what
 * comes back. runLocated covers a whole run: it collects output and standard error, waits, and
 * returns a CLIRun with either the output or an error. startLocated hands over a RunningTool whose
 * input, output and end the caller controls. The fake tool takes its behaviour from environment
 * variables, so these have to be set before the start and stay set until the tool has read them.
 * Tests that run on one platform alone pin down what happens to processes a tool leaves behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/unique_resource.h"
#endif

#include "support/fake_tool.h"
#include "tools/cli_error.h"
#include "tools/run_cli.h"
#include "tools/running_tool.h"
#include "tools/tool_process.h"

namespace pelloquin {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnvironment;

ToolLocation fakeTool() {
  return {.program = test_support::fakeToolPath(), .leadingArguments = {}};
}

Context background() { return Context::background(); }

// Each test sets the fake tool's variables it needs for its own length.
class ToolRun : public ::testing::Test {
 protected:
  // A fixture member outlives the locals of the test body, so files named in the environment exist
  // for as long as the variables do.
  test_support::TempFolder scratch{"pelloquin-tool-run"};
};

// The tool writes 3,145,728 bytes and 1,048,576 are kept. The other 2,097,152 still have to be
// read and thrown away, because a tool whose pipe is full blocks in its write and would not exit.
// Cutting the output short is no error.
TEST_F(ToolRun, KeepsTheFirstMebibyteOfALargeOutputWithoutBlockingTheTool) {
  ScopedEnvironment flood("FAKE_TOOL_STDOUT_BYTES", std::to_string(3 * 1024 * 1024));
  CLIRun run = runLocated(background(), fakeTool(), {});
  EXPECT_FALSE(run.error.failed()) << run.error.message();
  ASSERT_EQ(run.output.size(), 1'048'576u);
  EXPECT_EQ(run.output, test_support::fakePattern(1'048'576));
}

// Of 20,000 bytes of standard error the first 16,384 are kept and 3,616 dropped. A non-zero exit
// is the one failure here that still returns output, so a caller can read the JSON a tool printed
// before it failed.
TEST_F(ToolRun, ANonZeroExitGivesACLIErrorWithTheFirst16KiBOfStandardError) {
  ScopedEnvironment out("FAKE_TOOL_STDOUT_FILE",
                        scratch.write("out.txt", "{\"loggedIn\":false}\n"));
  ScopedEnvironment err("FAKE_TOOL_STDERR_BYTES", "20000");
  ScopedEnvironment exit("FAKE_TOOL_EXIT", "1");
  CLIRun run = runLocated(background(), fakeTool(), {});
  const CLIError* failure = run.error.as<CLIError>();
  ASSERT_NE(failure, nullptr) << run.error.message();
  EXPECT_EQ(failure->code, 1);
  EXPECT_EQ(run.error.message(), "tool exited with code 1");
  EXPECT_EQ(failure->standardError, test_support::fakePattern(16'384));
  EXPECT_EQ(run.output, "{\"loggedIn\":false}\n") << "the output comes back beside the error";
}

TEST_F(ToolRun, StandardErrorIsKeptUnchanged) {
  // The explicit length is needed because the text holds a zero byte, where construction from a
  // plain C string would stop.
  const std::string bytes("  line one\r\nline two \xff\x00 end\n\n", 28);
  ScopedEnvironment err("FAKE_TOOL_STDERR_FILE", scratch.write("err.bin", bytes));
  ScopedEnvironment exit("FAKE_TOOL_EXIT", "2");
  CLIRun run = runLocated(background(), fakeTool(), {});
  const CLIError* failure = run.error.as<CLIError>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->code, 2);
  EXPECT_EQ(failure->standardError, bytes);
}

#ifdef _WIN32
// 0xC0000005 is 3221225477 unsigned but would be -1073741819 in a signed 32-bit integer, so the
// code has to be widened without its sign. The test is for Windows because POSIX wait statuses
// pass on just the low eight bits of an exit code.
TEST_F(ToolRun, ReadsAnExitCodeWithTheTopBitSetAsUnsigned) {
  ScopedEnvironment exit("FAKE_TOOL_EXIT", "0xC0000005");
  CLIRun run = runLocated(background(), fakeTool(), {});
  const CLIError* failure = run.error.as<CLIError>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->code, 3221225477);
  EXPECT_EQ(run.error.message(), "tool exited with code 3221225477");
}

// The tool reports the window setting it received as a decimal number, which is compared with
// SW_HIDE.
TEST_F(ToolRun, AsksForTheToolsWindowToBeHidden) {
  ScopedEnvironment report("FAKE_TOOL_REPORT", "window");
  CLIRun run = runLocated(background(), fakeTool(), {});
  EXPECT_EQ(run.output, std::to_string(SW_HIDE));
}
#endif

// The tool would sleep for 60 s, so the 1.5 s deadline decides. The error must be the deadline
// itself and not a CLIError with an exit code, and the output already printed is dropped.
TEST_F(ToolRun, APassingDeadlineEndsTheToolAndWins) {
  std::string pidFile = scratch.file("pid");
  ScopedEnvironment pid("FAKE_TOOL_PID_FILE", pidFile);
  ScopedEnvironment out("FAKE_TOOL_STDOUT_FILE", scratch.write("out.txt", "partial"));
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "60000");
  ScopedEnvironment exit("FAKE_TOOL_EXIT", "3");
  Context ctx = background().withTimeout(1500ms);
  CLIRun run = runLocated(ctx, fakeTool(), {});
  EXPECT_TRUE(run.error.is(Context::deadlineError())) << run.error.message();
  EXPECT_EQ(run.error.as<CLIError>(), nullptr);
  EXPECT_EQ(run.output, "");
  // On a loaded machine the deadline may come before the tool wrote its id.
  if (std::uint32_t id = test_support::readPidFile(pidFile)) {
    EXPECT_FALSE(test_support::processAlive(id));
  }
  // Covers the case where no id was written, since it looks for leftover children without needing
  // one.
  EXPECT_TRUE(test_support::runningChildren().empty());
}

TEST_F(ToolRun, AContextThatEndsAfterASuccessfulExitStillWins) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows what a tool leaves running ends with it: no grace period to wait out";
#endif
  // The tool exits 0 at once, but a grandchild keeps its output open; the
  // context is cancelled while the run waits out the grace period.
  std::string grandchildFile = scratch.file("grandchild");
  ScopedEnvironment out("FAKE_TOOL_STDOUT_FILE", scratch.write("out.txt", "fine"));
  ScopedEnvironment hold("FAKE_TOOL_GRANDCHILD_MS", "20000");
  ScopedEnvironment pid("FAKE_TOOL_GRANDCHILD_PID_FILE", grandchildFile);
  Context ctx = background().withCancel();
  // Waits for the grandchild's id before cancelling, so the cancellation does not come before the
  // tool has started its grandchild. The wait is bounded to keep a failed start from hanging the
  // test.
  std::thread canceller([&] {
    test_support::readPidFile(grandchildFile, 5000);
    ctx.cancel();
  });
  CLIRun run = runLocated(ctx, fakeTool(), {});
  // Must come before the thread object goes out of scope: destroying a thread that is still
  // joinable ends the program.
  canceller.join();
#ifndef _WIN32
  // The grandchild would otherwise live on for the rest of its 20 s.
  test_support::killProcess(test_support::readPidFile(grandchildFile));
#endif
  EXPECT_TRUE(run.error.is(Context::cancelledError())) << run.error.message();
  // "fine" was printed and the exit code was 0, yet an ended context leaves no output.
  EXPECT_EQ(run.output, "");
}

// Both entry points have to check the context before they create a process. That nothing started
// is shown twice, by the list of children and by a pid file that never appears.
TEST_F(ToolRun, AnEndedContextStartsNothing) {
  std::string pidFile = scratch.file("pid");
  ScopedEnvironment pid("FAKE_TOOL_PID_FILE", pidFile);
  Context ctx = background().withCancel();
  ctx.cancel();
  CLIRun run = runLocated(ctx, fakeTool(), {});
  EXPECT_TRUE(run.error.is(Context::cancelledError()));

  // A tool started by mistake would sleep for 60 s and so still be among the running children at
  // the check below.
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "60000");
  EXPECT_TRUE(startLocated(ctx, fakeTool(), {}).error().is(Context::cancelledError()));
  EXPECT_TRUE(test_support::runningChildren().empty()) << "a tool was started";
  // A tool started after the refused ones and run to its end has written its
  // id: one started by them would have had as long.
  const std::string laterFile = scratch.file("later");
  {
    ScopedEnvironment later("FAKE_TOOL_PID_FILE", laterFile);
    // Removes the sleep set above for this inner scope, or the comparison run would take a minute.
    ScopedEnvironment quick("FAKE_TOOL_SLEEP_MS", std::nullopt);
    CLIRun run = runLocated(background(), fakeTool(), {});
    ASSERT_FALSE(run.error.failed()) << run.error.message();
  }
  ASSERT_NE(test_support::readPidFile(laterFile), 0u);
  EXPECT_FALSE(std::filesystem::exists(test_support::pathFromUtf8(pidFile)));
}

#ifdef _WIN32
// On Windows what a tool leaves running in its job (its console host, a
// grandchild holding the output open for 20 s) ends as soon as the tool has:
// the output ends with the tool, so the run has its output and no overrun.
TEST_F(ToolRun, WhatTheToolLeftRunningEndsWithIt) {
  std::string grandchildFile = scratch.file("grandchild");
  ScopedEnvironment out("FAKE_TOOL_STDOUT_FILE", scratch.write("out.txt", "printed"));
  ScopedEnvironment hold("FAKE_TOOL_GRANDCHILD_MS", "20000");
  ScopedEnvironment pid("FAKE_TOOL_GRANDCHILD_PID_FILE", grandchildFile);
  CLIRun run = runLocated(background(), fakeTool(), {});
  EXPECT_FALSE(run.error.failed()) << run.error.message();
  // The full text is expected although the grandchild had the same output open when the tool
  // exited.
  EXPECT_EQ(run.output, "printed");
  // It may have ended before it could write its id.
  if (std::uint32_t grandchild = test_support::readPidFile(grandchildFile)) {
    EXPECT_FALSE(test_support::processAlive(grandchild));
  }
}
#else
// The tool exits 0, but its output does not reach an end while the grandchild holds the pipe. The
// run gives up after a grace period and reports an error without the partial output, since it
// cannot know that the output was complete.
TEST_F(ToolRun, AGrandchildHoldingTheOutputOpenEndsTheWaitAfterTheGracePeriod) {
  std::string grandchildFile = scratch.file("grandchild");
  ScopedEnvironment out("FAKE_TOOL_STDOUT_FILE", scratch.write("out.txt", "printed"));
  ScopedEnvironment hold("FAKE_TOOL_GRANDCHILD_MS", "20000");
  ScopedEnvironment pid("FAKE_TOOL_GRANDCHILD_PID_FILE", grandchildFile);

  CLIRun run = runLocated(background(), fakeTool(), {});
  std::uint32_t grandchild = test_support::readPidFile(grandchildFile, 5000);
  // Zero means that no id was read, which would leave no grandchild to kill below.
  ASSERT_NE(grandchild, 0u);
  // The overrun itself says that the run ended before the grandchild did.
  EXPECT_TRUE(run.error.failed());
  EXPECT_EQ(run.error.as<CLIError>(), nullptr) << "a plain error, not a CLIError";
  EXPECT_EQ(run.output, "");
  test_support::killProcess(grandchild);

  // After a non-zero exit the overrun is no error of its own: the exit status is.
  ScopedEnvironment exit("FAKE_TOOL_EXIT", "4");
  // The same overrun happens again, but now with exit code 4. The exit code tells a caller more
  // than the overrun, so the error has to be a CLIError.
  CLIRun failed = runLocated(background(), fakeTool(), {});
  test_support::killProcess(test_support::readPidFile(grandchildFile, 5000));
  ASSERT_NE(failed.error.as<CLIError>(), nullptr) << failed.error.message();
  EXPECT_EQ(failed.error.as<CLIError>()->code, 4);
}
#endif

// The child's directory comes from USERPROFILE when that is set and not empty. An empty value has
// to be treated like a missing one, because an empty string names no directory.
TEST_F(ToolRun, RunsInTheHomeFolderOrElseInOurCurrentDirectory) {
  ScopedEnvironment report("FAKE_TOOL_REPORT", "cwd");
  // The space and the accented letter check that the folder survives conversion from UTF-8 to the
  // platform's path type.
  test_support::TempFolder home("pelloquin-home é");
  const std::string current = test_support::utf8Path(std::filesystem::current_path());
  struct Case {
    const char* name;
    // No value removes the variable, while an empty string asks for an empty one.
    std::optional<std::string> userProfile;
    std::string directory;
  };
  const Case cases[] = {
      {"set", test_support::utf8Path(home.path()), test_support::utf8Path(home.path())},
      {"unset", std::nullopt, current},
      {"empty", "", current},
  };
  for (const Case& c : cases) {
    ScopedEnvironment profile("USERPROFILE", c.userProfile);
    CLIRun run = runLocated(background(), fakeTool(), {});
    EXPECT_FALSE(run.error.failed()) << c.name << ": " << run.error.message();
    // Compared as paths, not as text, so that a difference in separators does not count.
    EXPECT_EQ(test_support::pathFromUtf8(run.output), test_support::pathFromUtf8(c.directory))
        << c.name;
  }
}

// The order on the command line must be program, leading arguments, then the caller's arguments;
// otherwise Node would take "auth" for its script. The spaces in both paths also show that each
// argument arrives whole.
TEST_F(ToolRun, AScriptToolStartsNodeWithTheScriptFirst) {
  // A copy of the fake tool plays node.exe, in a folder with spaces.
  namespace fs = std::filesystem;
  fs::path tools = scratch.path() / test_support::pathFromUtf8("Program Files ü/nodejs");
  fs::create_directories(tools);
#ifdef _WIN32
  fs::path node = tools / "node.exe";
#else
  fs::path node = tools / "node";
#endif
  fs::copy_file(test_support::pathFromUtf8(test_support::fakeToolPath()), node);
  std::string script = scratch.write("npm root/@anthropic-ai/claude-code/cli.js", "// script");
  ScopedEnvironment report("FAKE_TOOL_REPORT", "argv");

  ToolLocation location{.program = test_support::utf8Path(node), .leadingArguments = {script}};
  CLIRun run = runLocated(background(), location, {"auth", "status"});
  ASSERT_FALSE(run.error.failed()) << run.error.message();
  std::vector<std::string> expected = {test_support::utf8Path(node), script, "auth", "status"};
  EXPECT_EQ(test_support::splitReport(run.output), expected);
}

// A failed start is told apart from a failed tool by type: there is no exit code to report, so the
// error is not a CLIError.
TEST_F(ToolRun, AProgramThatCannotStartGivesAPlainErrorAndNoOutput) {
  ToolLocation missing{.program = scratch.file("not-there.exe"), .leadingArguments = {}};
  CLIRun run = runLocated(background(), missing, {});
  EXPECT_TRUE(run.error.failed());
  EXPECT_EQ(run.error.as<CLIError>(), nullptr);
  EXPECT_EQ(run.output, "");
}

// With the null device the echoing tool reads an immediate end and prints nothing. An inherited
// input could make it wait for a terminal.
TEST_F(ToolRun, StandardInputIsTheNullDevice) {
  // A tool that reads its input to the end finishes at once.
  ScopedEnvironment echo("FAKE_TOOL_STDIN", "echo");
  CLIRun run = runLocated(background(), fakeTool(), {});
  EXPECT_FALSE(run.error.failed()) << run.error.message();
  EXPECT_EQ(run.output, "");
}

// Names are neither trimmed nor case-folded, so "codex " with its trailing space is unknown too.
// Both entry points must return the very error that errCLINotFound identifies, which callers test
// with is().
TEST_F(ToolRun, UnknownToolNamesAreNotFoundByIdentity) {
  for (const char* name : {"Claude", "antigravity", "", "codex "}) {
    CLIRun run = runCLI(background(), name, {"auth", "status"});
    EXPECT_TRUE(run.error.is(errCLINotFound())) << name;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(startTool(background(), name, {}).error().is(errCLINotFound())) << name;
  }
}

// Three request threads run tools at the same moment: each run must get its
// own output and must not wait for another thread's child (which it would if
// that child had inherited its pipe), and no child may be left behind.
TEST_F(ToolRun, ConcurrentRunsKeepToThemselves) {
  ScopedEnvironment report("FAKE_TOOL_REPORT", "crt-argv");
  constexpr int kThreads = 3;
  // Three threads with 200 rounds give 600 runs, which makes overlapping process starts likely.
  constexpr int kRounds = 200;
  std::atomic<int> failures = 0;
  std::vector<std::string> firstFailure(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // The pair of thread and round is different for each run, so output that reached the wrong
        // run cannot pass for the right one.
        std::vector<std::string> args = {"thread " + std::to_string(t), std::to_string(round)};
        CLIRun run = runLocated(background(), fakeTool(), args);
        std::vector<std::string> expected = {test_support::fakeToolPath(), args[0], args[1]};
        if (run.error.failed() || test_support::splitReport(run.output) != expected) {
          // Keeps the first failure of each thread. A thread writes to its own slot in a vector
          // sized beforehand, so the strings need no lock; the shared counter is atomic.
          if (failures++ == 0 || firstFailure[t].empty()) {
            firstFailure[t] = args[0] + " round " + args[1] + ": " + run.error.message();
          }
        }
      }
    });
  }
  // All threads are joined before their strings are read, which makes those reads free of races.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0) << firstFailure[0] << firstFailure[1] << firstFailure[2];
  EXPECT_TRUE(test_support::runningChildren().empty());
}

// Fixture for tools that stay open: the test itself writes, reads, closes and waits through a
// RunningTool, instead of getting a finished CLIRun.
class ToolDialogue : public ::testing::Test {
 protected:
  test_support::TempFolder scratch{"pelloquin-tool-dialogue"};
};

// Reads one byte at a time, because there is no buffer to carry surplus bytes over to the next
// call. Two answers that arrive together would otherwise lose the second. An error or the end of
// the output returns what was read so far, so an empty result may mean an empty line or no more
// data.
std::string readLine(RunningTool& reader) {
  std::string line;
  char c;
  while (true) {
    Result<std::size_t> n = reader.output().read(std::span<char>(&c, 1));
    if (!n || *n == 0) return line;
    if (c == '\n') return line;
    line += c;
  }
}

// The %% lines part the script into one block for each line the tool receives. The first message
// gets {"id":1}, the empty second block leaves "initialized" unanswered, and the third message
// gets two lines.
TEST_F(ToolDialogue, WritesGoInAndAnswersComeBackLineByLine) {
  std::string log = scratch.file("received");
  ScopedEnvironment script(
      "FAKE_TOOL_DIALOGUE",
      scratch.write("script", "{\"id\":1}\n%%\n%%\n{\"method\":\"n\"}\n{\"id\":2}\n"));
  ScopedEnvironment logged("FAKE_TOOL_DIALOGUE_LOG", log);
  auto started = startLocated(background(), fakeTool(), {"app-server", "--listen", "stdio://"});
  ASSERT_TRUE(started.ok()) << started.error().message();
  // The first star opens the Result and the second its owning pointer, so this reference is valid
  // just as long as `started` holds the tool.
  RunningTool& tool = **started;

  ASSERT_FALSE(tool.input().write("{\"id\":1,\"method\":\"initialize\"}\n").failed());
  EXPECT_EQ(readLine(tool), "{\"id\":1}");
  ASSERT_FALSE(tool.input().write("{\"method\":\"initialized\"}\n").failed());
  ASSERT_FALSE(tool.input().write("{\"id\":2,\"method\":\"account/read\"}\n").failed());
  EXPECT_EQ(readLine(tool), "{\"method\":\"n\"}");
  EXPECT_EQ(readLine(tool), "{\"id\":2}");
  // Ends the tool's input so that it can finish by itself; wait() then gets a normal exit status
  // of 0.
  tool.input().close();
  Result<std::int64_t> status = tool.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, 0);
  // The log shows that the three messages arrived complete and in the order written.
  EXPECT_EQ(test_support::readWholeFile(log),
            "{\"id\":1,\"method\":\"initialize\"}\n{\"method\":\"initialized\"}\n"
            "{\"id\":2,\"method\":\"account/read\"}\n");
}

TEST_F(ToolDialogue, ClosingTheReaderFromAnotherThreadWakesABlockedReadAndTerminateEndsTheTool) {
  // The tool never answers and stays alive after its input ends.
  ScopedEnvironment script("FAKE_TOOL_DIALOGUE", scratch.write("script", ""));
  ScopedEnvironment alive("FAKE_TOOL_KEEP_ALIVE", "1");
  std::string pidFile = scratch.file("pid");
  ScopedEnvironment pid("FAKE_TOOL_PID_FILE", pidFile);
  auto started = startLocated(background(), fakeTool(), {});
  ASSERT_TRUE(started.ok()) << started.error().message();
  RunningTool& tool = **started;
  ASSERT_FALSE(tool.input().write("{\"id\":1}\n").failed());
  // The tool is kept alive past this point, so the read below cannot be woken by the tool's own
  // exit.
  tool.input().close();

  // The pause gives the main thread time to block in read() before the output is closed under it.
  std::thread closer([&] {
    std::this_thread::sleep_for(100ms);
    tool.output().close();
  });
  char buffer[64];
  Result<std::size_t> n = tool.output().read(buffer);
  closer.join();
  // A close on our side gives an error, whereas the end of the tool's output gives a successful
  // read of zero bytes. A reader can therefore tell the two apart.
  EXPECT_FALSE(n.ok());
  std::uint32_t id = test_support::readPidFile(pidFile, 5000);
  EXPECT_TRUE(test_support::processAlive(id)) << "the read woke before the tool ended";

  // Closing the output left the process running, so it takes terminate() to end it, and wait()
  // still succeeds afterwards.
  tool.terminate();
  EXPECT_TRUE(tool.wait().ok());
  EXPECT_FALSE(test_support::processAlive(id));
}

TEST_F(ToolDialogue, TheContextsEndTerminatesTheToolAndDroppingTheCommandEndsIt) {
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "60000");
  std::string pidFile = scratch.file("pid");
  ScopedEnvironment pid("FAKE_TOOL_PID_FILE", pidFile);

  Context ctx = background().withCancel();
  auto started = startLocated(ctx, fakeTool(), {});
  ASSERT_TRUE(started.ok()) << started.error().message();
  // Waiting for the id makes sure that the tool is running when the context is cancelled.
  std::uint32_t first = test_support::readPidFile(pidFile, 5000);
  ctx.cancel();
  EXPECT_TRUE((*started)->wait().ok()) << "the wait ends once the context has ended the tool";
  EXPECT_FALSE(test_support::processAlive(first));
  char buffer[8];
  // The fallback of 99 stands for a failed read, so the comparison with 0 passes only for a proper
  // end of output.
  EXPECT_EQ((*started)->output().read(buffer).valueOr(99), 0u)
      << "the pipe of an ended tool reads its end";

  // Wine hands the ended tool's id to the next process at once, so the second
  // tool is told apart by a fresh pid file, not by a different id.
  std::filesystem::remove(pidFile);
  auto dropped = startLocated(background(), fakeTool(), {});
  ASSERT_TRUE(dropped.ok()) << dropped.error().message();
  std::uint32_t second = test_support::readPidFile(pidFile, 5000);
  // Without a real id the check after the reset would prove nothing.
  ASSERT_NE(second, 0u);
  (*dropped).reset();
  // Checked straight after the reset with no wait in between, so dropping a RunningTool has to end
  // its process before the destructor returns.
  EXPECT_FALSE(test_support::processAlive(second));
}

}  // namespace
}  // namespace pelloquin
