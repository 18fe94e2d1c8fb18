#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>

#include "platform/base64url.h"
#include "platform/crypto.h"
#include "providers/claude_account.h"
#include "providers/claude_provider.h"
#include "providers/claude_snapshot.h"
#include "providers/fake_cli.h"
#include "providers/statusline.h"
#include "providers/statusline_follow_up.h"
#include "support/temp_folder.h"

namespace pelloquin {
namespace {

using test_support::exitCode;
using test_support::FakeCLI;

using test_support::kClaudeNow;
// The hook's own clock, a quarter of a second into that second.
constexpr std::int64_t kNowMicros = kClaudeNow * kMicrosPerSecond + 250'000;
using test_support::kSignedInStatus;
using test_support::signedInBinding;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StatuslineTest : public ::testing::Test {
 protected:
  struct Outcome {
    std::string printed;
    bool failed;
    int exitCode;
  };
  Outcome run(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    ClaudeSources sources{.runCLI = cli.function(),
                          .snapshotPath = [this]() -> Result<std::string> { return path; },
                          .nowMicros = [] { return kNowMicros; }};
    StatuslineOutcome outcome = claudeStatusline(in, out, sources);
    EXPECT_EQ(outcome.printed, !out.str().empty());
    return {out.str(), outcome.error.failed(), outcome.exitCode()};
  }
  bool noTemporaryFiles() const {
    if (!std::filesystem::exists(folder.path() / "Pelloquin")) return true;
    for (const std::string& name : test_support::TempFolder::names(folder.path() / "Pelloquin")) {
      if (name.rfind(".usage-", 0) == 0) return false;
    }
    return true;
  }

  test_support::TempFolder folder;
  std::string path = (folder.path() / "Pelloquin" / "nested" / "claude-usage.json").string();
  FakeCLI cli;
};

const char* kTwoWindows =
    R"({"session_id":"s","rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1750003600},)"
    R"("seven_day":{"used_percentage":10,"resets_at":0}}})";

TEST_F(StatuslineTest, PrintsTheLineAndReplacesTheSnapshotByteForByte) {
  cli.answer("claude auth status", kSignedInStatus);
  const auto before = Context::Clock::now();
  Outcome o = run(kTwoWindows);
  EXPECT_FALSE(o.failed);
  EXPECT_EQ(o.exitCode, 0);
  // The account check runs under a deadline of its own, 4 seconds away.
  ASSERT_EQ(cli.deadlines().size(), 1u);
  ASSERT_TRUE(cli.deadlines()[0].has_value());
  EXPECT_GE(*cli.deadlines()[0], before + std::chrono::seconds(4));
  EXPECT_LE(*cli.deadlines()[0], Context::Clock::now() + std::chrono::seconds(4));
  EXPECT_EQ(o.printed, "5-hour limit: 58% left  \u00b7  Weekly limit: 90% left\n");
  EXPECT_EQ(
      slurp(path),
      "{\"binding\":\"" + signedInBinding() +
          "\",\"at\":1750000000,\"atMicros\":1750000000250000,\"rate_limits\":{\"five_hour\":{"
          "\"used_percentage\":42,"
          "\"resets_at\":1750003600},\"seven_day\":{\"used_percentage\":10,\"resets_at\":0}}}\n");
  EXPECT_TRUE(noTemporaryFiles());

  // A second run replaces the file whole.
  Outcome again = run(R"({"rate_limits":{"five_hour":{"used_percentage":57.5,"resets_at":0}}})");
  EXPECT_FALSE(again.failed);
  EXPECT_EQ(again.printed, "5-hour limit: 42% left\n");
  EXPECT_EQ(slurp(path), "{\"binding\":\"" + signedInBinding() +
                             "\",\"at\":1750000000,\"atMicros\":1750000000250000,\"rate_limits\":{"
                             "\"five_hour\":{\"used_percentage\":57.5,"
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
    EXPECT_EQ(o.exitCode, 0) << input;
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
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.printed, "");
  }
  EXPECT_TRUE(cli.calls().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The line is out, so the process exits 0 (Claude Code would blank it
// otherwise); the error still tells why no snapshot was written.
TEST_F(StatuslineTest, WithoutAMatchingAccountPrintsTheLineButKeepsTheOldSnapshot) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << "old";
  struct Case {
    const char* output;
    Error error;
  } cases[] = {{"", errCLINotFound()},
               {"", exitCode(1)},
               {"", Context::deadlineError()},
               {R"({"loggedIn":true})", {}}};
  for (const Case& c : cases) {
    cli.answer("claude auth status", c.output, c.error);
    Outcome o = run(kTwoWindows);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.printed, "5-hour limit: 58% left  \u00b7  Weekly limit: 90% left\n");
    EXPECT_EQ(slurp(path), "old");
  }
  EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(StatuslineTest, FailsWhenTheSnapshotCannotBeWritten) {
  cli.answer("claude auth status", kSignedInStatus);
  // A file where the folder should be.
  std::filesystem::create_directories(folder.path() / "Pelloquin");
  std::ofstream((folder.path() / "Pelloquin" / "nested").string()) << "x";
  Outcome o = run(kTwoWindows);
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_FALSE(o.printed.empty());
  EXPECT_TRUE(noTemporaryFiles());
}

// Status-line input in the shapes Claude Code sends. The "rate_limits" member
// with "five_hour" and "seven_day", each a float "used_percentage" and an
// integer "resets_at" in Unix seconds, is documented in Claude Code's
// CHANGELOG.md (2.1.80); the members around it (session_id, model, workspace,
// cost, context_window, ...) in anthropics/claude-code#45133. A window is
// absent until Claude Code has seen it, and over the limit the percentage
// passes 100. The snapshot keeps each window exactly as received.
TEST_F(StatuslineTest, ReadsTheInputShapesClaudeCodeSends) {
  cli.answer("claude auth status", kSignedInStatus);
  const std::string around =
      R"("session_id":"0f6c2a4e-5b1d-4c8e-9a37-2d5e8b1f7c60","transcript_path":"C:\\Users\\Ann\\.claude\\projects\\p\\s.jsonl",)"
      R"("cwd":"C:\\work","model":{"id":"claude-opus-4-7","display_name":"Opus 4.7"},)"
      R"("workspace":{"current_dir":"C:\\work","project_dir":"C:\\work"},"version":"2.1.353",)"
      R"("output_style":{"name":"default"},"cost":{"total_cost_usd":0.42,"total_duration_ms":61000,)"
      R"("total_api_duration_ms":9000,"total_lines_added":12,"total_lines_removed":3},)"
      R"("context_window":{"total_input_tokens":15234,"total_output_tokens":4521,"context_window_size":200000,)"
      R"("used_percentage":8,"remaining_percentage":92,"current_usage":{"input_tokens":8500,"output_tokens":1200}},)"
      R"("exceeds_200k_tokens":false,"scratchpad_dir":"C:\\Users\\Ann\\.claude\\scratch\\s",)"
      R"("prompt_id":"p-17","effort":"high","prompt_cache":{"hit_rate":0.8},"fast_mode":false,)"
      R"("thinking":{"enabled":true},)";
  struct Case {
    const char* name;
    std::string limits;  // the "rate_limits" member's value, as sent and as recorded
    const char* line;
  } cases[] = {
      {"both windows, float noise",
       R"({"five_hour":{"used_percentage":16,"resets_at":1750003600},)"
       R"("seven_day":{"used_percentage":14.000000000000002,"resets_at":1750400000}})",
       "5-hour limit: 84% left  \u00b7  Weekly limit: 86% left\n"},
      {"only the five-hour window",
       R"({"five_hour":{"used_percentage":23.5,"resets_at":1750003600}})",
       "5-hour limit: 76% left\n"},
      {"over the limit",
       R"({"five_hour":{"used_percentage":105,"resets_at":1750003600},)"
       R"("seven_day":{"used_percentage":20,"resets_at":1750400000}})",
       "5-hour limit: 0% left  \u00b7  Weekly limit: 80% left\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run("{" + around + "\"rate_limits\":" + c.limits + "}");
    EXPECT_FALSE(o.failed) << c.name;
    EXPECT_EQ(o.exitCode, 0) << c.name;
    EXPECT_EQ(o.printed, c.line) << c.name;
    EXPECT_EQ(slurp(path),
              "{\"binding\":\"" + signedInBinding() +
                  "\",\"at\":1750000000,\"atMicros\":1750000000250000,\"rate_limits\":" + c.limits +
                  "}\n")
        << c.name;
  }
}

// The line does not wait for the account check: with a follow-up started,
// the hook runs no tool and writes nothing; the follow-up is told exactly the
// windows and their time, and records them as the hook would have.
TEST_F(StatuslineTest, LeavesTheAccountCheckAndTheSnapshotToTheFollowUp) {
  cli.answer("claude auth status", kSignedInStatus);
  std::vector<std::vector<std::string>> started;
  ClaudeSources sources{.runCLI = cli.function(),
                        .snapshotPath = [this]() -> Result<std::string> { return path; },
                        .nowMicros = [] { return kNowMicros; },
                        .startFollowUp =
                            [&](const std::vector<std::string>& arguments) {
                              started.push_back(arguments);
                              return Error();
                            }};
  std::istringstream in(kTwoWindows);
  std::ostringstream out;
  StatuslineOutcome outcome = claudeStatusline(in, out, sources);
  EXPECT_TRUE(outcome.followUpStarted);
  EXPECT_FALSE(outcome.error.failed());
  EXPECT_EQ(outcome.exitCode(), 0);
  EXPECT_EQ(out.str(), "5-hour limit: 58% left  \u00b7  Weekly limit: 90% left\n");
  EXPECT_TRUE(cli.calls().empty());
  EXPECT_FALSE(std::filesystem::exists(path));

  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{kFollowUpArgument, "1750000000250000",
                                                  "42/1750003600", "10/0"}));
  std::optional<ReceivedUsage> usage = parseFollowUpArguments(started[0]);
  ASSERT_TRUE(usage.has_value());
  ASSERT_FALSE(recordClaudeUsage(*usage, sources).failed());
  EXPECT_EQ(slurp(path), "{\"binding\":\"" + signedInBinding() +
                             "\",\"at\":1750000000,\"atMicros\":1750000000250000,\"rate_limits\":{"
                             "\"five_hour\":{\"used_percentage\":"
                             "42,\"resets_at\":1750003600},\"seven_day\":{\"used_percentage\":10,"
                             "\"resets_at\":0}}}\n");
  EXPECT_TRUE(noTemporaryFiles());

  // A follow-up that cannot start: the hook does the work itself.
  std::filesystem::remove(path);
  sources.startFollowUp = [](const std::vector<std::string>&) {
    return Error::make("this process's job lets no child leave it");
  };
  std::istringstream again(kTwoWindows);
  outcome = claudeStatusline(again, out, sources);
  EXPECT_FALSE(outcome.followUpStarted);
  EXPECT_FALSE(outcome.error.failed());
  EXPECT_TRUE(std::filesystem::exists(path));
}

// Two status lines in one second, the first with a slow account check: its
// follow-up writes last, and the snapshot still holds the second's figures.
TEST_F(StatuslineTest, TheLaterReadingWinsWithinOneSecond) {
  using namespace std::chrono_literals;
  auto entered = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  auto gate = release->get_future().share();
  RunCLIFunction quick = cli.function();
  cli.answer("claude auth status", kSignedInStatus);
  RunCLIFunction slow = [entered, gate, quick](const Context& ctx, std::string_view tool,
                                               const std::vector<std::string>& args) {
    entered->set_value();
    gate.wait();
    return quick(ctx, tool, args);
  };
  auto sources = [this](RunCLIFunction run) {
    return ClaudeSources{.runCLI = std::move(run),
                         .snapshotPath = [this]() -> Result<std::string> { return path; },
                         .nowMicros = [] { return kNowMicros + 500'000; }};
  };
  auto usage = [](double used, std::int64_t micros) {
    return ReceivedUsage{.limits = {.fiveHour = ClaudeWindow{.used = used, .reset = 0}},
                         .atMicros = kClaudeNow * kMicrosPerSecond + micros};
  };
  std::future<Error> first = std::async(
      std::launch::async, [&] { return recordClaudeUsage(usage(30, 100'000), sources(slow)); });
  ASSERT_EQ(entered->get_future().wait_for(30s), std::future_status::ready);
  ASSERT_FALSE(recordClaudeUsage(usage(70, 600'000), sources(quick)).failed());
  release->set_value();
  ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(first.get().failed());
  Result<ClaudeSnapshot> held = decodeClaudeSnapshot(slurp(path));
  ASSERT_TRUE(held.ok()) << slurp(path);
  EXPECT_EQ(held->limits.fiveHour->used, 70);
  EXPECT_EQ(held->at, kClaudeNow);
}

// A window the snapshot's reader would refuse is left out of the file, so
// the other window still reaches the dashboard; a reading with nothing the
// reader takes is not written and the snapshot before it stays.
TEST_F(StatuslineTest, AWindowTheReaderRefusesIsNotWritten) {
  cli.answer("claude auth status", kSignedInStatus);
  ClaudeSources sources{.runCLI = cli.function(),
                        .snapshotPath = [this]() -> Result<std::string> { return path; },
                        .nowMicros = [] { return kNowMicros; }};
  const ClaudeWindow weekly{.used = 20, .reset = kClaudeNow + 86400};
  ASSERT_FALSE(recordClaudeUsage({.limits = {.fiveHour = ClaudeWindow{.used = 10, .reset = -1},
                                             .sevenDay = weekly},
                                  .atMicros = kNowMicros},
                                 sources)
                   .failed());
  Result<ClaudeSnapshot> held = decodeClaudeSnapshot(slurp(path));
  ASSERT_TRUE(held.ok()) << slurp(path);
  EXPECT_EQ(held->limits, (ClaudeLimits{.sevenDay = weekly}));
  EXPECT_EQ(
      snapshotReading(*held, signedInBinding(), kClaudeNow).rows,
      (std::vector<Row>{{.label = "Weekly limit", .remaining = 80, .resetsAt = weekly.reset}}));

  const std::string before = slurp(path);
  EXPECT_TRUE(
      recordClaudeUsage({.limits = {.fiveHour = ClaudeWindow{.used = 10, .reset = 253402300800}},
                         .atMicros = kNowMicros + 1},
                        sources)
          .failed());
  EXPECT_EQ(slurp(path), before);
}

// The follow-up's arguments carry numbers alone and read back exactly; any
// other list is no follow-up (the program refuses it as any odd argument).
TEST(StatuslineFollowUp, ArgumentsCarryTheWindowsAsNumbersAndNothingElse) {
  const ReceivedUsage usages[] = {
      {.limits = {.fiveHour = ClaudeWindow{.used = 14.000000000000002, .reset = 1750003600},
                  .sevenDay = ClaudeWindow{.used = std::nullopt, .reset = 0}},
       .atMicros = 1750000000250000},
      {.limits = {.sevenDay = ClaudeWindow{.used = -10, .reset = -1}}, .atMicros = 1},
      {.limits = {.fiveHour = ClaudeWindow{.used = 105, .reset = 1}}, .atMicros = 2},
  };
  for (const ReceivedUsage& usage : usages) {
    EXPECT_EQ(parseFollowUpArguments(followUpArguments(usage)), usage);
  }
  // A figure beyond a double (1e999 in the input) still gives arguments the
  // program accepts; it goes as no figure.
  const ReceivedUsage huge{
      .limits = {.fiveHour = ClaudeWindow{.used = std::numeric_limits<double>::infinity()}},
      .atMicros = 3};
  EXPECT_EQ(parseFollowUpArguments(followUpArguments(huge)),
            (ReceivedUsage{.limits = {.fiveHour = ClaudeWindow{}}, .atMicros = 3}));
  const std::vector<std::vector<std::string>> refused = {
      {kFollowUpArgument, "1750000000", "1/2"},
      {kFollowUpArgument, "1750000000", "1/2", "-", "-"},
      {"--claude-statusline", "1750000000", "1/2", "-"},
      {kFollowUpArgument, "0", "1/2", "-"},
      {kFollowUpArgument, "-5", "1/2", "-"},
      {kFollowUpArgument, "+5", "1/2", "-"},
      {kFollowUpArgument, "5 ", "1/2", "-"},
      {kFollowUpArgument, "5", "nan/2", "-"},
      {kFollowUpArgument, "5", "inf/2", "-"},
      {kFollowUpArgument, "5", "1/2.5", "-"},
      {kFollowUpArgument, "5", "1/", "-"},
      {kFollowUpArgument, "5", "1", "-"},
      {kFollowUpArgument, "5", "1/2/3", "-"},
      {kFollowUpArgument, "5", "", "-"},
      {kFollowUpArgument, "5", "-", "C:\\evil.exe"},
  };
  for (const auto& arguments : refused) {
    EXPECT_FALSE(parseFollowUpArguments(arguments).has_value())
        << arguments[1] << " " << arguments[2] << " " << arguments[3];
  }
}

// Standard input left open, or kept sending without ever completing a value:
// the line never waits past the input's patience. A complete value that came
// before is read and used; without one the line awaits usage. Both exit 0.
TEST_F(StatuslineTest, AnInputLeftOpenOrTricklingDoesNotHoldTheLineBack) {
  using namespace std::chrono_literals;
  const char* figures = "5-hour limit: 58% left  \u00b7  Weekly limit: 90% left\n";
  const char* awaiting = "Pelloquin \u00b7 awaiting usage\n";
  struct Case {
    const char* name;
    std::string before;  // what comes before the input stays open or trickles
    bool trickles;       // then 16 spaces every 10 microseconds or so, without end
    // Long where a value comes whole (the line must come at once); short
    // where none can, so that the case does not wait long.
    std::chrono::milliseconds patience;
    const char* line;
  } cases[] = {
      {"nothing", "", false, 50ms, awaiting},
      {"half a value", R"({"rate_limits":{"five_hour":)", false, 50ms, awaiting},
      {"a whole value", kTwoWindows, false, 60s, figures},
      {"a whole value with a lone surrogate in an ignored member",
       std::string(R"({"cwd":"C:\\w\ud800",)") + (kTwoWindows + 1), false, 60s, figures},
      {"spaces without end", "", true, 300ms, awaiting},
      {"half a value, then spaces without end", R"({"rate_limits":)", true, 300ms, awaiting},
      {"a whole value, then spaces without end", kTwoWindows, true, 60s, figures},
  };
  for (const Case& c : cases) {
    // After the given bytes a read blocks until the test ends, or trickles.
    auto release = std::make_shared<std::promise<void>>();
    auto gate = release->get_future().share();
    auto pending = std::make_shared<std::string>(c.before);
    StatuslineInput in{.read = [pending, gate, trickles = c.trickles](
                                   std::span<char> buffer) -> Result<std::size_t> {
                         if (pending->empty()) {
                           if (trickles && gate.wait_for(10us) == std::future_status::timeout) {
                             std::size_t n = std::min<std::size_t>(buffer.size(), 16);
                             std::fill_n(buffer.begin(), n, ' ');
                             return n;
                           }
                           gate.wait();
                           return std::size_t{0};
                         }
                         std::size_t n = std::min(buffer.size(), pending->size());
                         std::copy_n(pending->begin(), n, buffer.begin());
                         pending->erase(0, n);
                         return n;
                       },
                       .mayOutliveCall = true,
                       .patience = c.patience};
    ClaudeSources sources{.runCLI = cli.function(),
                          .snapshotPath = [this]() -> Result<std::string> { return path; },
                          .nowMicros = [] { return kNowMicros; }};
    std::ostringstream out;
    StatuslineOutcome outcome = claudeStatusline(in, out, sources);
    release->set_value();
    EXPECT_EQ(out.str(), c.line) << c.name;
    EXPECT_EQ(outcome.exitCode(), 0) << c.name;
  }
}

// A broken file name in "cwd" (a lone surrogate escape, as Node writes it)
// leaves the figures alone.
TEST_F(StatuslineTest, AnUnpairedSurrogateInAnIgnoredMemberStillPrintsTheFigures) {
  cli.answer("claude auth status", kSignedInStatus);
  Outcome o = run(
      R"({"cwd":"\ud800","rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1750003600}}})");
  EXPECT_FALSE(o.failed);
  EXPECT_EQ(o.printed, "5-hour limit: 58% left\n");
  EXPECT_TRUE(std::filesystem::exists(path));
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
