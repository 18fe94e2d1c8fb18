#include <gtest/gtest.h>

#include "providers/antigravity_provider.h"
#include "providers/fake_cli.h"

namespace pelloquin {
namespace {

using test_support::exitCode;
using test_support::FakeCLI;

// A recorded answer of `agy usage --json`, shortened.
const char* kUsage = R"({
  "Status": "SUCCESS",
  "Response": "",
  "Command": {"Name": "usage", "Data": {"Groups": [
    {"Name": "Gemini 2.5 Pro", "Buckets": [
      {"Name": "Five hour quota", "Window": "5h", "remaining_fraction": 0.4, "reset_time": "2025-07-01T12:00:00.5+02:00"},
      {"Name": "Weekly quota", "Window": "7d", "remaining_fraction": 1.2, "remaining_count": 7, "reset_time": ""}
    ]},
    {"Name": "default", "Buckets": [
      {"Name": "Requests", "Window": "", "remaining_fraction": null, "remaining_count": 0, "reset_time": "soon"},
      {"Name": "Broken", "Window": "", "remaining_fraction": 1.2}
    ]}
  ]}}
})";

TEST(AgyUsageRows, BuildsPercentAndCountRowsInDocumentOrder) {
  EXPECT_EQ(
      agyUsageRows(kUsage),
      (std::vector<Row>{
          {.label = "Gemini 2.5 Pro \u00b7 5-hour window", .remaining = 40, .resetsAt = 1751364000},
          {.label = "Gemini 2.5 Pro \u00b7 Weekly window",
           .remaining = 0,
           .resetsAt = 0,
           .available = 7},
          {.label = "Model group 2 \u00b7 Usage window",
           .remaining = 0,
           .resetsAt = 0,
           .available = 0},
      }));
}

TEST(AgyUsageRows, RejectsTheWholeDocumentOnAWrongTypeOrForeignCommand) {
  const std::string bucket = R"({"Name":"b","Window":"5h","remaining_fraction":0.5})";
  auto doc = [&](const std::string& status, const std::string& name, const std::string& b) {
    return R"({"Status":")" + status + R"(","Command":{"Name":")" + name +
           R"(","Data":{"Groups":[{"Name":"Gemini","Buckets":[)" + b + "]}]}}}";
  };
  EXPECT_EQ(agyUsageRows(doc("success", "usage", bucket)).size(), 1u);
  EXPECT_EQ(agyUsageRows(doc("SUCCESS", "", bucket)).size(), 1u);
  EXPECT_EQ(
      agyUsageRows(
          R"({"status":"Success","COMMAND":{"data":{"GROUPS":[{"buckets":[{"window":"7d","Remaining_Count":3}]}]}}})")
          .size(),
      1u);
  for (const std::string& bad : {
           doc("SUCCESS", "Usage", bucket),
           doc("FAILED", "usage", bucket),
           doc("SUCCESS", "usage", R"({"remaining_fraction":"0.5"})"),
           doc("SUCCESS", "usage", R"({"remaining_count":1.5})"),
           doc("SUCCESS", "usage", R"({"Name":{}})"),
           doc("SUCCESS", "usage", bucket) + " {}",
           std::string(R"({"Status":"SUCCESS","Command":{"Data":{"Groups":{}}}})"),
           std::string("not json"),
       }) {
    EXPECT_TRUE(agyUsageRows(bad).empty()) << bad;
  }
  std::string huge = doc("SUCCESS", "usage", bucket);
  huge += std::string(kAgyOutputLimit, ' ');
  EXPECT_TRUE(agyUsageRows(huge).empty());
}

TEST(AgyUsageRows, StopsAtTwentyFourRows) {
  std::string buckets;
  for (int i = 0; i < 30; ++i) {
    if (i) buckets += ',';
    buckets += R"({"Name":"b)" + std::to_string(i) + R"(","remaining_fraction":0.5})";
  }
  std::vector<Row> found =
      agyUsageRows(R"({"Status":"SUCCESS","Command":{"Data":{"Groups":[{"Name":"x","Buckets":[)" +
                   buckets + "]}]}}}");
  ASSERT_EQ(found.size(), 24u);
  EXPECT_EQ(found.back().label, "Model group 1 \u00b7 Usage window");
}

TEST(AgyUsageRows, FallsBackToTheResponseTextWhenNoBucketGivesARow) {
  auto withResponse = [](const std::string& response) {
    return R"({"Status":"SUCCESS","Response":")" + response +
           R"(","Command":{"Data":{"Groups":[{"Name":"g","Buckets":[{"remaining_fraction":7}]}]}}})";
  };
  EXPECT_EQ(
      agyUsageRows(withResponse(R"(Gemini Pro\t5h remaining\t80%\t2025-07-01T10:00:00Z)")),
      (std::vector<Row>{
          {.label = "Gemini Pro \u00b7 5-hour window", .remaining = 80, .resetsAt = 1751364000}}));
  std::vector<Row> numbered = agyUsageRows(withResponse(
      R"(alpha\tRemaining today\t 12 \tx\nbeta\tweekly remaining\t 50 % \tx\n  alpha\tremaining\t+3\t\t\n)"
      R"(gamma\tremaining\t101%\tx\ndelta\tused\t5\tx\n\tremaining\t5\tx\nalpha\tremaining\t-1\tx\nepsilon\tremaining\t7\tx)"));
  ASSERT_EQ(numbered.size(), 3u);
  EXPECT_EQ(numbered[0], (Row{.label = "Model group 1 \u00b7 Usage window", .available = 12}));
  EXPECT_EQ(numbered[1], (Row{.label = "Model group 2 \u00b7 Weekly window", .remaining = 50}));
  // "alpha … +3" lost its empty last field to trimming; gamma used up number 3.
  EXPECT_EQ(numbered[2], (Row{.label = "Model group 4 \u00b7 Usage window", .available = 7}));
}

TEST(AgyLabels, NamesOnlyModelFamiliesAndKnownWindows) {
  struct GroupCase {
    std::string name;
    std::size_t number;
    std::string label;
  } groups[] = {
      {"Gemini 2.5 Pro", 1, "Gemini 2.5 Pro"},
      {"  claude Sonnet  ", 1, "claude Sonnet"},
      {"GPT-5", 3, "GPT-5"},
      {"Other Models", 1, "Other Models"},
      {"default", 2, "Model group 2"},
      {"gemini" + std::string(64, 'x'), 5, "Model group 5"},
      {"gemini_internal", 1, "Model group 1"},
      {"", 4, "Model group 4"},
  };
  for (const GroupCase& g : groups) EXPECT_EQ(agySafeGroup(g.name, g.number), g.label) << g.name;

  struct WindowCase {
    const char* window;
    const char* bucket;
    const char* label;
  } windows[] = {
      {"7d", "", "Weekly window"},
      {"7D", "quota", "Usage window"},
      {"", "Five hour quota", "5-hour window"},
      {"15h", "", "5-hour window"},
      {"", "7-day", "Weekly window"},
      {"5h", "weekly", "Weekly window"},
      {"1d", "daily", "Usage window"},
  };
  for (const WindowCase& w : windows)
    EXPECT_EQ(agyWindow(w.window, w.bucket), w.label) << w.window << "/" << w.bucket;

  EXPECT_TRUE(agySignedOut({"ok", "Error: Not Signed In"}));
  EXPECT_TRUE(agySignedOut({"AUTHENTICATION REQUIRED"}));
  EXPECT_FALSE(agySignedOut({"not", "signed in"}));  // the texts are joined by a line feed
}

const char* kOneBucket =
    R"({"Status":"SUCCESS","Command":{"Data":{"Groups":[{"Name":"Gemini","Buckets":[{"Window":"5h","remaining_fraction":0.25}]}]}}})";

TEST(Antigravity, GivesTheStateAndAccountOfEachOutcome) {
  struct Case {
    const char* name;
    std::string statusOut;
    Error statusError;
    std::optional<std::string> usageOut;  // nothing: the usage command is not answered (not found)
    Error usageError;
    ReadingState state;
    const char* account;
  } cases[] = {
      {"status signed out on stderr",
       "",
       exitCode(1, "Not signed in"),
       std::nullopt,
       {},
       ReadingState::SignedOut,
       ""},
      {"status fails otherwise",
       "",
       exitCode(1, "boom"),
       std::nullopt,
       {},
       ReadingState::Error,
       ""},
      {"status deadline", "", Context::deadlineError(), std::nullopt, {}, ReadingState::Error, ""},
      {"usage deadline",
       "Signed in as Dev.Person@Example.COM.",
       {},
       "",
       Context::deadlineError(),
       ReadingState::Error,
       "dev.person@example.com"},
      {"usage signed out",
       "x@y.io",
       {},
       "Error: API key or",
       exitCode(1, "authentication required"),
       ReadingState::SignedOut,
       ""},
      {"usage unknown subcommand",
       "x@y.io",
       {},
       "",
       exitCode(2, "unknown subcommand \"usage\""),
       ReadingState::Unavailable,
       "x@y.io"},
      {"usage not supported",
       "",
       {},
       "Usage is NOT SUPPORTED",
       exitCode(1),
       ReadingState::Unavailable,
       "agy-local"},
      {"usage fails otherwise", "", {}, "", exitCode(3, "crash"), ReadingState::Error, "agy-local"},
      {"usage without rows", "", {}, "{}", {}, ReadingState::Unavailable, "agy-local"},
      {"usage not JSON", "", {}, "nope", {}, ReadingState::Unavailable, "agy-local"},
      {"usage with rows", "", {}, kOneBucket, {}, ReadingState::Ready, "agy-local"},
  };
  for (const Case& c : cases) {
    FakeCLI cli;
    cli.answer("agy login --status", c.statusOut, c.statusError);
    if (c.usageOut) cli.answer("agy usage --json", *c.usageOut, c.usageError);
    Reading r = antigravity(Context::background(), cli.function());
    EXPECT_EQ(r.state, c.state) << c.name;
    EXPECT_EQ(r.account, c.account) << c.name;
    EXPECT_EQ(r.rows.empty(), r.state != ReadingState::Ready) << c.name;
    EXPECT_EQ(cli.calls().size(), c.usageOut ? 2u : 1u) << c.name;
  }
  FakeCLI none;
  EXPECT_EQ(antigravity(Context::background(), none.function()),
            (Reading{.state = ReadingState::Missing}));
}

// The plan is the word in parentheses after the account's address, and only
// a word a plan could be: the rest of the line never reaches the page.
TEST(AgyPlan, IsTheParenthesisedWordAfterTheAddress) {
  struct Case {
    const char* status;
    const char* plan;
  } cases[] = {
      {"Signed in as Dev.Person@Example.COM (Pro)\n", "Pro"},
      {"Signed in as a@b.io\t( Ultra 2 )", "Ultra 2"},
      {"Signed in as a@b.io (Google AI Pro) since today", "Google AI Pro"},
      {"Signed in as a@b.io", ""},
      {"Signed in as a@b.io.", ""},
      {"Signed in (Pro) as a@b.io", ""},
      {"Signed in as a@b.io (Pro", ""},
      {"Signed in as a@b.io ()", ""},
      {"Signed in as a@b.io (<img src=x>)", ""},
      {"Signed in as a@b.io (-pro)", ""},
      {"Signed in as a@b.io (a plan name far longer than any)", ""},
      {"Signed in (Pro)", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(agyPlan(c.status), c.plan) << c.status;

  FakeCLI cli;
  cli.answer("agy login --status", "Signed in as Dev.Person@Example.COM (Pro)\n", {});
  cli.answer("agy usage --json", kOneBucket, {});
  Reading r = antigravity(Context::background(), cli.function());
  EXPECT_EQ(r.state, ReadingState::Ready);
  EXPECT_EQ(r.plan, "Pro");
  EXPECT_EQ(r.account, "dev.person@example.com");  // the plan is never part of the account
}

}  // namespace
}  // namespace pelloquin
