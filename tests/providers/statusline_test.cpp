#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StatuslineTest : public ::testing::Test {
 protected:
  struct Outcome {
    std::string printed;
    bool failed;
  };
  Outcome run(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    ClaudeSources sources{.runCLI = cli.function(),
                          .snapshotPath = [this]() -> Result<std::string> { return path; },
                          .now = [] { return kNow; }};
    Error e = claudeStatusline(in, out, sources);
    return {out.str(), e.failed()};
  }
  bool noTemporaryFiles() const {
    if (!std::filesystem::exists(folder.path() / "Pelloquin")) return true;
    for (const std::string& name : testing::TempFolder::names(folder.path() / "Pelloquin")) {
      if (name.rfind(".usage-", 0) == 0) return false;
    }
    return true;
  }

  testing::TempFolder folder;
  std::string path = (folder.path() / "Pelloquin" / "nested" / "claude-usage.json").string();
  FakeCLI cli;
};

const char* kTwoWindows =
    R"({"session_id":"s","rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1750003600},)"
    R"("seven_day":{"used_percentage":10,"resets_at":0}}})";

TEST_F(StatuslineTest, PrintsTheLineAndReplacesTheSnapshotByteForByte) {
  cli.answer("claude auth status", kSignedIn);
  const auto before = Context::Clock::now();
  Outcome o = run(kTwoWindows);
  EXPECT_FALSE(o.failed);
  // The account check runs under a deadline of its own, 4 seconds away.
  ASSERT_EQ(cli.deadlines().size(), 1u);
  ASSERT_TRUE(cli.deadlines()[0].has_value());
  EXPECT_GE(*cli.deadlines()[0], before + std::chrono::seconds(4));
  EXPECT_LE(*cli.deadlines()[0], Context::Clock::now() + std::chrono::seconds(4));
  EXPECT_EQ(o.printed, "5-hour limit: 58% left  \u00b7  Weekly limit: 90% left\n");
  EXPECT_EQ(
      slurp(path),
      "{\"binding\":\"" + binding() +
          "\",\"at\":1750000000,\"rate_limits\":{\"five_hour\":{\"used_percentage\":42,"
          "\"resets_at\":1750003600},\"seven_day\":{\"used_percentage\":10,\"resets_at\":0}}}\n");
  EXPECT_TRUE(noTemporaryFiles());

  // A second run replaces the file whole.
  Outcome again = run(R"({"rate_limits":{"five_hour":{"used_percentage":57.5,"resets_at":0}}})");
  EXPECT_FALSE(again.failed);
  EXPECT_EQ(again.printed, "5-hour limit: 42% left\n");
  EXPECT_EQ(slurp(path),
            "{\"binding\":\"" + binding() +
                "\",\"at\":1750000000,\"rate_limits\":{\"five_hour\":{\"used_percentage\":57.5,"
                "\"resets_at\":0}}}\n");
  EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(StatuslineTest, WithoutAUsableWindowAwaitsUsageAndRunsNoTool) {
  for (const char* input :
       {R"({"session_id":"s"})",
        R"({"rate_limits":{"five_hour":{"used_percentage":null,"resets_at":0}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":5,"resets_at":1750000000}}})"}) {
    Outcome o = run(input);
    EXPECT_FALSE(o.failed) << input;
    EXPECT_EQ(o.printed, "Pelloquin \u00b7 awaiting usage\n") << input;
  }
  EXPECT_TRUE(cli.calls().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(StatuslineTest, InvalidInputPrintsNothingAndFails) {
  std::string tooLong =
      std::string(R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":0}},"pad":")") +
      std::string(kStatuslineInputLimit, 'x') + "\"}";
  for (const std::string& input :
       {std::string(), std::string("garbage"), tooLong,
        std::string(
            R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1750003600.0}}})")}) {
    Outcome o = run(input);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.printed, "");
  }
  EXPECT_TRUE(cli.calls().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(StatuslineTest, WithoutAMatchingAccountPrintsTheLineButKeepsTheOldSnapshot) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << "old";
  struct Case {
    const char* output;
    Error error;
  } cases[] = {{"", exitCode(1)}, {"", Context::deadlineError()}, {R"({"loggedIn":true})", {}}};
  for (const Case& c : cases) {
    cli.answer("claude auth status", c.output, c.error);
    Outcome o = run(kTwoWindows);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.printed, "5-hour limit: 58% left  \u00b7  Weekly limit: 90% left\n");
    EXPECT_EQ(slurp(path), "old");
  }
  EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(StatuslineTest, FailsWhenTheSnapshotCannotBeWritten) {
  cli.answer("claude auth status", kSignedIn);
  // A file where the folder should be.
  std::filesystem::create_directories(folder.path() / "Pelloquin");
  std::ofstream((folder.path() / "Pelloquin" / "nested").string()) << "x";
  Outcome o = run(kTwoWindows);
  EXPECT_TRUE(o.failed);
  EXPECT_FALSE(o.printed.empty());
  EXPECT_TRUE(noTemporaryFiles());
}

TEST(StatuslineRounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{57.5, "58"}, {42.5, "42"},  {0.5, "0"},   {1.5, "2"}, {99.5, "100"},
               {0.49, "0"},  {12.51, "13"}, {100, "100"}, {0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(roundedPercent(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace pelloquin
