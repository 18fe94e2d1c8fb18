/*
 * Runs claude() against a scripted command line, a snapshot file in a temporary folder and a fixed
 * clock, and compares the Reading it returns. The fixture joins the three into a ClaudeSources,
 * and a test alters one of them to bring about a failure. The sign-in status decides first:
 * without it the file counts for nothing, and with it account and plan stay known even when the
 * file gives no figures. Answers for the command line must be set before claude() is called.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/unique_descriptor.h"
#endif

#include "platform/base64url.h"
#include "platform/crypto.h"
#include "providers/claude_account.h"
#include "providers/claude_provider.h"
#include "providers/claude_snapshot.h"
#include "providers/fake_cli.h"
#include "support/temp_folder.h"

namespace pelloquin {
namespace {

using test_support::exitCode;
using test_support::FakeCLI;

using test_support::kClaudeNow;
using test_support::kSignedInStatus;
using test_support::signedInBinding;

class ClaudeProviderTest : public ::testing::Test {
 protected:
  // The lambdas capture the fixture, so the result must not outlive the test. The clock stands
  // still at kClaudeNow, given in seconds and scaled to microseconds, which lets the tests place
  // resets exactly.
  ClaudeSources sources() {
    return {.runCLI = cli.function(),
            .snapshotPath = [this]() -> Result<std::string> { return path; },
            .nowMicros = [] { return kClaudeNow * kMicrosPerSecond; }};
  }
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // provider reads it. Binary mode keeps Windows from changing line ends; earlier content is
  // replaced.
  void writeFile(const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

  test_support::TempFolder folder;
  // Must stay declared after folder, whose file() supplies the initial value.
  std::string path = folder.file("claude-usage.json");
  FakeCLI cli;
};

// Used percentages come back as what is left: 25 used gives 75, 60 gives 40. The weekly window has
// no reset time (0) and still counts because the snapshot is only 30 seconds old.
TEST_F(ClaudeProviderTest, ShowsAFreshSnapshotOfTheSignedInAccount) {
  cli.answer("claude auth status", kSignedInStatus);
  writeFile(encodeClaudeSnapshot(
      {.binding = signedInBinding(),
       .at = kClaudeNow - 30,
       .limits = {.fiveHour = ClaudeWindow{.used = 25, .reset = kClaudeNow + 600},
                  .sevenDay = ClaudeWindow{.used = 60, .reset = 0}}}));
  EXPECT_EQ(
      claude(Context::background(), sources()),
      (Reading{.state = ReadingState::Ready,
               .account = signedInBinding(),
               .rows = {{.label = "5-hour limit", .remaining = 75, .resetsAt = kClaudeNow + 600},
                        {.label = "Weekly limit", .remaining = 40, .resetsAt = 0}},
               .checkedAt = kClaudeNow - 30,
               .plan = "max"}));
}

// Read in the evening, looked at the next morning before Claude Code ran
// again: the windows that have not reset are still true, with their old time.
TEST_F(ClaudeProviderTest, ShowsAnOldSnapshotWithThePlanUntilItsWindowsReset) {
  cli.answer("claude auth status", kSignedInStatus);  // a "max" subscription
  const std::int64_t evening = kClaudeNow - 10 * 3600;
  // The five-hour window reset 5 seconds ago, so its row goes. The weekly one has 9 seconds left
  // and stays, although the snapshot is 36,000 seconds old.
  writeFile(encodeClaudeSnapshot(
      {.binding = signedInBinding(),
       .at = evening,
       .limits = {.fiveHour = ClaudeWindow{.used = 25, .reset = kClaudeNow - 5},
                  .sevenDay = ClaudeWindow{.used = 60, .reset = kClaudeNow + 9}}}));
  EXPECT_EQ(
      claude(Context::background(), sources()),
      (Reading{.state = ReadingState::Ready,
               .account = signedInBinding(),
               .rows = {{.label = "Weekly limit", .remaining = 40, .resetsAt = kClaudeNow + 9}},
               .checkedAt = evening,
               .plan = "max"}));
  std::filesystem::remove(path);
  EXPECT_EQ(
      claude(Context::background(), sources()),
      (Reading{.state = ReadingState::Unavailable, .account = signedInBinding(), .plan = "max"}))
      << "signed in, no snapshot: the plan is still known";
}

// A current snapshot lies at the path in both cases, so a provider that looked at the file without
// a sign-in would show rows here.
TEST_F(ClaudeProviderTest, PassesIdentityFailuresOnWithoutAccount) {
  cli.answer("claude auth status", "", exitCode(1));
  writeFile(encodeClaudeSnapshot({.binding = signedInBinding(),
                                  .at = kClaudeNow,
                                  .limits = {.fiveHour = ClaudeWindow{.used = 1}}}));
  EXPECT_EQ(claude(Context::background(), sources()), (Reading{.state = ReadingState::SignedOut}));
  FakeCLI missing;
  ClaudeSources s = sources();
  s.runCLI = missing.function();
  EXPECT_EQ(claude(Context::background(), s), (Reading{.state = ReadingState::Missing}));
}

// The first check needs the path still empty, so it has to come before any writeFile.
TEST_F(ClaudeProviderTest, AnyFileProblemIsUnavailableWithTheBinding) {
  cli.answer("claude auth status", kSignedInStatus);
  const Reading unavailable{
      .state = ReadingState::Unavailable, .account = signedInBinding(), .plan = "max"};
  EXPECT_EQ(claude(Context::background(), sources()), unavailable) << "no file yet";

  ClaudeSources noPath = sources();
  noPath.snapshotPath = []() -> Result<std::string> {
    return Error::make("LocalAppData is not set");
  };
  EXPECT_EQ(claude(Context::background(), noPath), unavailable) << "no path";

  writeFile("{\"binding\":");
  EXPECT_EQ(claude(Context::background(), sources()), unavailable) << "cut off";

  // A value that ends beyond the first 4,096 bytes is not read.
  std::string whole = encodeClaudeSnapshot({.binding = signedInBinding(),
                                            .at = kClaudeNow,
                                            .limits = {.fiveHour = ClaudeWindow{.used = 1}}});
  // JSON allows spaces after the opening brace, so the text is valid as a whole and only its
  // length can make it fail.
  writeFile(whole.insert(1, 5000, ' '));
  EXPECT_EQ(claude(Context::background(), sources()), unavailable) << "over 4 KiB";

  // The plain path already holds a regular file, so the folder needs a name of its own.
  std::filesystem::create_directory(path + ".folder");
  ClaudeSources folderThere = sources();
  folderThere.snapshotPath = [this]() -> Result<std::string> { return path + ".folder"; };
  EXPECT_EQ(claude(Context::background(), folderThere), unavailable) << "a folder at the path";
}

#ifndef _WIN32
// A FIFO at the snapshot's path: opening it to read would wait for a writer
// forever, and the request with it. It is no snapshot, and answers at once.
TEST_F(ClaudeProviderTest, AFifoAtThePathIsUnavailableWithinTheDeadline) {
  cli.answer("claude auth status", kSignedInStatus);
  // Has to succeed for the test to mean anything: with nothing at the path the answer would be
  // Unavailable too.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // A thread of its own lets the test time the call. The future's destructor waits for that
  // thread, so a reader still blocked would hold up the end of the test.
  auto reading = std::async(std::launch::async, [&] {
    return claude(Context::background().withTimeout(std::chrono::seconds(13)), sources());
  });
  if (reading.wait_for(std::chrono::seconds(13)) != std::future_status::ready) {
    // Let the blocked reader go, so the suite can end, then fail.
    posix::UniqueDescriptor writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    reading.wait();
    FAIL() << "the provider waited on the FIFO past its deadline";
  }
  EXPECT_EQ(
      reading.get(),
      (Reading{.state = ReadingState::Unavailable, .account = signedInBinding(), .plan = "max"}));
  // And the next request is served as well.
  std::filesystem::remove(path);
  // The FIFO must be gone by now, as opening it for writing would wait for a reader.
  writeFile(encodeClaudeSnapshot({.binding = signedInBinding(),
                                  .at = kClaudeNow,
                                  .limits = {.fiveHour = ClaudeWindow{.used = 50}}}));
  EXPECT_EQ(claude(Context::background(), sources()).state, ReadingState::Ready);
}
#endif

// The counterpart of the case over 4 KiB: this file is longer still, but its value ends within the
// first 4,096 bytes, so it counts.
TEST_F(ClaudeProviderTest, ReadsAValueFollowedByOtherText) {
  cli.answer("claude auth status", kSignedInStatus);
  writeFile(encodeClaudeSnapshot({.binding = signedInBinding(),
                                  .at = kClaudeNow,
                                  .limits = {.fiveHour = ClaudeWindow{.used = 50}}}) +
            std::string(6000, '#'));
  Reading r = claude(Context::background(), sources());
  EXPECT_EQ(r.state, ReadingState::Ready);
  // Stops the test here if there is no row, since rows[0] would then be out of range.
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].remaining, 50);
}

}  // namespace
}  // namespace pelloquin
