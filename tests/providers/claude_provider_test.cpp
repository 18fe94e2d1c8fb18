#include <gtest/gtest.h>

#include <fstream>

#include "platform/base64url.h"
#include "platform/crypto.h"
#include "providers/claude_provider.h"
#include "providers/claude_snapshot.h"
#include "providers/fake_cli.h"
#include "support/temp_folder.h"

namespace pelloquin {
namespace {

using testing::exitCode;
using testing::FakeCLI;

constexpr std::int64_t kNow = 1'750'000'000;
const char* kSignedIn =
    R"({"loggedIn":true,"authMethod":"claude.ai","accountUuid":"u-1","orgId":"o"})";

std::string binding() { return lowerHex(*sha256("Pelloquin/1/u-1|o|claude.ai")); }

class ClaudeProviderTest : public ::testing::Test {
 protected:
  ClaudeSources sources() {
    return {.runCLI = cli.function(),
            .snapshotPath = [this]() -> Result<std::string> { return path; },
            .now = [] { return kNow; }};
  }
  void writeFile(const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

  testing::TempFolder folder;
  std::string path = folder.file("claude-usage.json");
  FakeCLI cli;
};

TEST_F(ClaudeProviderTest, ShowsAFreshSnapshotOfTheSignedInAccount) {
  cli.answer("claude auth status", kSignedIn);
  writeFile(encodeClaudeSnapshot({.Binding = binding(),
                                  .At = kNow - 30,
                                  .Limits = {.Short = ClaudeWindow{.Used = 25, .Reset = kNow + 600},
                                             .Long = ClaudeWindow{.Used = 60, .Reset = 0}}}));
  EXPECT_EQ(claude(Context::background(), sources()),
            (Reading{.State = state::ready,
                     .Account = binding(),
                     .Rows = {{.Label = "5-hour limit", .Remaining = 75, .ResetsAt = kNow + 600},
                              {.Label = "Weekly limit", .Remaining = 40, .ResetsAt = 0}},
                     .CheckedAt = kNow - 30}));
}

TEST_F(ClaudeProviderTest, PassesIdentityFailuresOnWithoutAccount) {
  cli.answer("claude auth status", "", exitCode(1));
  writeFile(encodeClaudeSnapshot(
      {.Binding = binding(), .At = kNow, .Limits = {.Short = ClaudeWindow{.Used = 1}}}));
  EXPECT_EQ(claude(Context::background(), sources()), (Reading{.State = state::signedOut}));
  FakeCLI missing;
  ClaudeSources s = sources();
  s.runCLI = missing.function();
  EXPECT_EQ(claude(Context::background(), s), (Reading{.State = state::missing}));
}

TEST_F(ClaudeProviderTest, AnyFileProblemIsUnavailableWithTheBinding) {
  cli.answer("claude auth status", kSignedIn);
  const Reading unavailable{.State = state::unavailable, .Account = binding()};
  EXPECT_EQ(claude(Context::background(), sources()), unavailable) << "no file yet";

  ClaudeSources noPath = sources();
  noPath.snapshotPath = []() -> Result<std::string> {
    return Error::make("LocalAppData is not set");
  };
  EXPECT_EQ(claude(Context::background(), noPath), unavailable) << "no path";

  writeFile("{\"binding\":");
  EXPECT_EQ(claude(Context::background(), sources()), unavailable) << "cut off";

  // A value that ends beyond the first 4,096 bytes is not read.
  std::string longBinding(5000, 'x');
  writeFile(encodeClaudeSnapshot(
      {.Binding = longBinding, .At = kNow, .Limits = {.Short = ClaudeWindow{.Used = 1}}}));
  EXPECT_EQ(claude(Context::background(), sources()), unavailable) << "over 4 KiB";
}

TEST_F(ClaudeProviderTest, ReadsAValueFollowedByOtherText) {
  cli.answer("claude auth status", kSignedIn);
  writeFile(encodeClaudeSnapshot(
                {.Binding = binding(), .At = kNow, .Limits = {.Short = ClaudeWindow{.Used = 50}}}) +
            std::string(6000, '#'));
  Reading r = claude(Context::background(), sources());
  EXPECT_EQ(r.State, state::ready);
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0].Remaining, 50);
}

}  // namespace
}  // namespace pelloquin
