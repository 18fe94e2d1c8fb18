#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/fake_tool.h"

namespace pelloquin {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnvironment;

std::string readToEnd(PipeIn& pipe) {
  std::string all;
  char buffer[4096];
  for (;;) {
    Result<std::size_t> n = pipe.read(buffer);
    if (!n || *n == 0) return all;
    all.append(buffer, *n);
  }
}

Process startFake(std::vector<std::string> arguments, Stream input, Stream output) {
  auto started = Process::start({.program = test_support::fakeToolPath(),
                                 .arguments = std::move(arguments),
                                 .input = input,
                                 .output = output});
  EXPECT_TRUE(started.ok()) << started.error().message();
  return std::move(started).value();
}

TEST(Process, ReadsTheExitStatusAsAnUnsigned32BitNumber) {
  struct Case {
    const char* exitVariable;
    std::int64_t status;
  };
  std::vector<Case> cases = {{"0", 0}, {"1", 1}, {"255", 255}};
#ifdef _WIN32
  cases.push_back({"0xC0000005", 3221225477});
  cases.push_back({"0xFFFFFFFF", 4294967295});
#endif
  for (const Case& c : cases) {
    ScopedEnvironment exit("FAKE_TOOL_EXIT", c.exitVariable);
    Process started = startFake({}, Stream::Null, Stream::Null);
    Result<std::int64_t> status = started.wait();
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(*status, c.status) << c.exitVariable;
    EXPECT_EQ(*started.wait(), c.status) << "a second wait gives the same status";
  }
}

TEST(Process, RefusesWhatItCannotStartFaithfully) {
  const std::string missing = test_support::utf8Path(
      test_support::pathFromUtf8(test_support::fakeToolPath()).parent_path() / "no-such-tool.exe");
  struct Case {
    const char* name;
    ProcessOptions options;
  };
  const Case cases[] = {
      {"a relative path", {.program = "fake_tool"}},
      {"a missing program", {.program = missing}},
      {"a NUL inside an argument",
       {.program = test_support::fakeToolPath(), .arguments = {std::string("a\0b", 3)}}},
  };
  for (Case c : cases) {
    EXPECT_FALSE(Process::start(c.options).ok()) << c.name;
    c.options.detach = Detach::Yes;
    EXPECT_FALSE(Process::start(c.options).ok()) << c.name << ", detached";
  }
  for (Stream ProcessOptions::*piped : {&ProcessOptions::input, &ProcessOptions::output}) {
    ProcessOptions detached{.program = test_support::fakeToolPath(), .detach = Detach::Yes};
    detached.*piped = Stream::Pipe;
    Result<Process> refused = Process::start(detached);
    ASSERT_FALSE(refused.ok()) << "a pipe to a detached program";
    EXPECT_EQ(refused.error().message(), "cannot keep a pipe to a program that is detached");
  }
}

// Each list goes through the real quoting and, on Windows, the real
// CommandLineToArgvW of the child; the child reports what it got.
TEST(Process, ArgumentsArriveExactlyAsGiven) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"", ""},
      {"plain"},
      {"two words"},
      {" leading", "trailing "},
      {"\ttab", "new\nline", "vertical\vtab"},
      {"\""},
      {"\"\""},
      {"a\"b"},
      {"\"quoted\""},
      {"back\\slash"},
      {"trailing\\"},
      {"trailing space and slash \\"},
      {"\\\\"},
      {"\\\\server\\share\\"},
      {"C:\\Program Files\\nodejs\\"},
      {"C:\\Program Files\\x\\cli.js", "auth", "status"},
      {"slash before quote\\\"", "x"},
      {"\\\\\"", "\\\"\\"},
      {"a\\\\\\\"b"},
      {"\"\\"},
      {"&|<>^%PATH%!"},
      {"'single'", "`tick`"},
      {"-flag=\"value with spaces\""},
      {"--listen", "stdio://"},
      {"app-server", "--listen", "stdio://"},
      {"é", "日本語", "emoji 🙂"},
      {"mixed \"é\" \\ ü\\"},
      {"*", "?", "[a-z]"},
      {"{\"json\":\"yes\",\"n\":[1,2]}"},
      {"many", "", "empty", "", "fields", ""},
      {std::string(300, 'x') + " " + std::string(300, '\\')},
      {"\"unterminated", "next"},
  };
  ScopedEnvironment report("FAKE_TOOL_REPORT", "argv");
  for (const std::vector<std::string>& list : lists) {
    Process started = startFake(list, Stream::Null, Stream::Pipe);
    std::vector<std::string> got = test_support::splitReport(readToEnd(started.output));
    EXPECT_EQ(*started.wait(), 0);
    std::vector<std::string> expected = {test_support::fakeToolPath()};
    expected.insert(expected.end(), list.begin(), list.end());
    EXPECT_EQ(got, expected);
  }
}

TEST(Process, StreamsThatAreNotPipedAreTheNullDevice) {
  // The child copies its input to its output: the null device ends at once.
  ScopedEnvironment echo("FAKE_TOOL_STDIN", "echo");
  ScopedEnvironment noise("FAKE_TOOL_STDERR_BYTES", "200000");
  Process started = startFake({}, Stream::Null, Stream::Pipe);
  EXPECT_EQ(readToEnd(started.output), "");
  EXPECT_EQ(*started.wait(), 0);
  EXPECT_FALSE(started.input.piped());
  EXPECT_FALSE(started.error.piped());
  EXPECT_TRUE(started.output.piped());
}

TEST(Process, WritesReachTheChildAndItsOutputComesBack) {
  ScopedEnvironment echo("FAKE_TOOL_STDIN", "echo");
  Process started = startFake({}, Stream::Pipe, Stream::Pipe);
  std::string big = test_support::fakePattern(300'000);
  // The child echoes while we write, so read on another thread.
  std::string echoed;
  std::thread reader([&] { echoed = readToEnd(started.output); });
  EXPECT_FALSE(started.input.write(big).failed());
  started.input.close();
  reader.join();
  EXPECT_EQ(echoed, big);
  EXPECT_EQ(*started.wait(), 0);
  EXPECT_TRUE(started.input.write("late").failed());
}

TEST(Process, ClosingAReaderFromAnotherThreadWakesABlockedRead) {
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "60000");
  Process started = startFake({}, Stream::Null, Stream::Pipe);
  std::thread closer([&] {
    std::this_thread::sleep_for(100ms);
    started.output.close();
  });
  char buffer[16];
  Result<std::size_t> n = started.output.read(buffer);
  closer.join();
  EXPECT_FALSE(n.ok());
  EXPECT_TRUE(test_support::processAlive(started.id())) << "the read waited for the child";
  EXPECT_FALSE(started.output.read(buffer).ok()) << "a closed reader stays closed";
  started.terminate();
  EXPECT_TRUE(started.wait().ok());
}

TEST(Process, ClosingAWriterFromAnotherThreadWakesABlockedWrite) {
  // The child never reads, so a large write fills the pipe and blocks.
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "60000");
  Process started = startFake({}, Stream::Pipe, Stream::Null);
  std::thread closer([&] {
    std::this_thread::sleep_for(100ms);
    started.input.close();
  });
  Error written = started.input.write(test_support::fakePattern(8 * 1024 * 1024));
  closer.join();
  EXPECT_TRUE(written.failed());
  EXPECT_TRUE(test_support::processAlive(started.id()));
}

TEST(Process, TerminateFromAnotherThreadEndsAWait) {
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "60000");
  Process started = startFake({}, Stream::Null, Stream::Null);
  std::thread killer([&] {
    std::this_thread::sleep_for(100ms);
    started.terminate();
  });
  Result<std::int64_t> status = started.wait();
  killer.join();
  ASSERT_TRUE(status.ok());
  EXPECT_NE(*status, 0);
  EXPECT_FALSE(test_support::processAlive(started.id()));
  started.terminate();  // after the end: nothing happens
}

TEST(Process, SeveralThreadsMayWaitAtOnceAndAllSeeTheStatus) {
  ScopedEnvironment exit("FAKE_TOOL_EXIT", "7");
  for (int round = 0; round < 5; ++round) {
    Process started = startFake({}, Stream::Null, Stream::Null);
    std::vector<std::int64_t> seen(3, -2);
    std::vector<std::thread> waiters;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      waiters.emplace_back([&, i] { seen[i] = started.wait().valueOr(-1); });
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(seen, std::vector<std::int64_t>(3, 7));
  }
}

TEST(Process, DroppingOrReplacingAProcessEndsItsChild) {
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "60000");
  std::uint32_t id = 0;
  {
    Process started = startFake({}, Stream::Pipe, Stream::Pipe);
    id = started.id();
    EXPECT_TRUE(test_support::processAlive(id));
    EXPECT_EQ(test_support::runningChildren(), std::vector<std::uint32_t>{id});
  }
  EXPECT_FALSE(test_support::processAlive(id));
  EXPECT_TRUE(test_support::runningChildren().empty());

  Process first = startFake({}, Stream::Null, Stream::Null);
  Process second = startFake({}, Stream::Null, Stream::Null);
  std::uint32_t overwritten = first.id();
  first = std::move(second);
  EXPECT_FALSE(test_support::processAlive(overwritten))
      << "assigning over a process ends its child";
  EXPECT_TRUE(test_support::processAlive(first.id()));
}

TEST(Process, ChildInheritsNothingButItsStandardStreams) {
  // A pipe left inheritable by someone else: if the child held its writing
  // end, the read below would wait for the child's end, 3 seconds away.
  test_support::StrayPipe stray;
  ScopedEnvironment sleep("FAKE_TOOL_SLEEP_MS", "3000");
  Process started = startFake({}, Stream::Pipe, Stream::Pipe);
  stray.closeWritingEnd();
  EXPECT_TRUE(stray.readsEndOfStream());
  EXPECT_TRUE(test_support::processAlive(started.id())) << "the read waited for the child";
  started.terminate();
}

}  // namespace
}  // namespace pelloquin
