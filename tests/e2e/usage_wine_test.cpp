// The three providers through the real Windows program under Wine, with our
// fake tool installed where the searches find the real tools, in a prefix of
// this test's own (tests/support/run_in_own_prefix.sh): GET /api/tools and
// GET /api/usage/<tool> compared byte for byte, and the status-line mode
// writing the snapshot that the dashboard then serves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "dashboard/envelope.h"
#include "e2e/launched_program.h"
#include "e2e/program_member.h"
#include "e2e/wine_tools.h"
#include "platform/base64url.h"
#include "platform/crypto.h"
#include "platform/unix_clock.h"
#include "support/raw_http.h"

namespace pelloquin::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the tests wait on a follow-up under Wine on a loaded two-core
// machine, from the program's own limits: it may wait its turn at the
// writers' lock (10 s) and make two account checks of 10 s, each a tool
// started under Wine, before it exits, so a wait for its reading or its exit
// is well over that. (Usage requests settle within kSettlingAtMost.)
constexpr auto kFollowUpAtMost = 90s;

// A headless dashboard of its own, and requests to it.
struct Served {
  std::unique_ptr<LaunchedProgram> program =
      std::make_unique<LaunchedProgram>(std::vector<std::string>{"--no-browser"});
  std::optional<DashboardAddress> address = parseAddress(program->readLine(30s).value_or(""));
  RawResponse request(const std::string& path) const {
    return DashboardRequests{*address}.request(path);
  }
  std::string get(const std::string& path) const { return DashboardRequests{*address}.get(path); }
  std::string settled(const std::string& path) const {
    return DashboardRequests{*address}.settled(path);
  }
};

// The status line run to its end, and the Claude view of a dashboard of its
// own, asked after the status line has ended.
//
// Under Wine on a loaded machine a tool's output can reach its end later than
// the 700 ms that runCLI grants after the tool exits, and that one account
// check then reads "error" (seen here at a load average of 7 to 18). A status
// line hit by it still prints its line and exits 0 but records nothing, and a
// usage request hit by it answers "error"; the cases that need a recorded
// snapshot or a reading therefore ask again.
fs::path snapshotIn(const Prefix& prefix) {
  return prefix.localAppData() / "Pelloquin" / "claude-usage.json";
}
fs::path npmModulesIn(const Prefix& prefix) {
  return prefix.profile / "AppData" / "Roaming" / "npm" / "node_modules" / "@anthropic-ai";
}

// No Claude Code where the search looks, whatever earlier tests installed.
void uninstallClaude(const Prefix& prefix) {
  fs::remove(prefix.profile / ".local" / "bin" / "claude.exe");
  fs::remove_all(npmModulesIn(prefix));
}

// `claude auth status` as 2.1.353 prints it for a subscription login (no
// "accountUuid"; the e-mail in the account's case), and the binding it gets.
std::string signedInAs(const std::string& email, const std::string& org) {
  return "{\n  \"loggedIn\": true,\n  \"authMethod\": \"claude.ai\",\n  \"apiProvider\": "
         "\"firstParty\",\n  \"email\": \"" +
         email + "\",\n  \"orgId\": \"" + org +
         "\",\n  \"orgName\": null,\n  \"subscriptionType\": \"max\",\n  \"storedClaudeAiLogin\": "
         "true,\n  \"planTier\": \"max_5x\"\n}\n";
}
const std::string kSignedInAsUuid9 = signedInAs("Nine@Example.com", "org-9");
std::string uuid9Binding() {
  return lowerHex(sha256("Pelloquin/1/nine@example.com|org-9|claude.ai").value());
}

struct StatusLineRun {
  std::string printed;
  std::optional<int> exitCode;
};
StatusLineRun runStatusLine(const std::string& input) {
  LaunchedProgram program({"--claude-statusline"}, input);
  std::string printed = program.readMore(20s);
  return {printed, program.waitExit(20s)};
}

std::int64_t stampOf(const std::string& snapshot) {
  static const std::regex at(R"("at":([0-9]+))");
  std::smatch m;
  return std::regex_search(snapshot, m, at) ? std::stoll(m[1].str()) : -1;
}

// The snapshot's "atMicros" member with its value, as written after "at".
std::string microsMemberOf(const std::string& snapshot) {
  static const std::regex micros(R"(,"atMicros":[0-9]+)");
  std::smatch m;
  return std::regex_search(snapshot, m, micros) ? m[0].str() : "";
}

std::string microsNow() { return std::to_string(unixNow()) + "000000"; }

// The status line leaves the account check and the snapshot to a follow-up
// process that lands after the line: waits until the snapshot at `path` holds
// an "at" of `from` or later, for up to `patience`.
bool snapshotLands(const fs::path& path, std::int64_t from,
                   std::chrono::seconds patience = kFollowUpAtMost) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (stampOf(readFile(path)) < from) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Runs the status line until it records a snapshot, each run printing `line`
// and exiting 0; the snapshot's text, or empty after a failure.
std::string statusLineUntilRecorded(const Prefix& prefix, const std::string& input,
                                    const std::string& line) {
  // The windows as the snapshot holds them: "rate_limits" comes last in the
  // input, and both are compact JSON.
  const std::size_t windows = input.find("\"rate_limits\":");
  const std::string ownWindows = input.substr(windows, input.size() - windows - 1);
  const auto deadline = std::chrono::steady_clock::now() + kSettlingAtMost;
  do {
    fs::remove(snapshotIn(prefix));
    StatusLineRun run = runStatusLine(input);
    if (run.printed != line || run.exitCode != 0) {
      ADD_FAILURE() << "printed [" << run.printed << "], exit code " << run.exitCode.value_or(-1);
      return {};
    }
    // This run's own reading: a follow-up of an earlier test that is still
    // running may land another one first.
    const auto patience = std::chrono::steady_clock::now() + kFollowUpAtMost;
    while (std::chrono::steady_clock::now() < patience) {
      std::string written = readFile(snapshotIn(prefix));
      if (written.find(ownWindows) != std::string::npos) return written;
      std::this_thread::sleep_for(50ms);
    }
  } while (std::chrono::steady_clock::now() < deadline);
  ADD_FAILURE() << "no snapshot was recorded";
  return {};
}

// The body of GET /api/usage/claude and the account tag the binding gets there.
std::pair<std::string, std::string> claudeViewFor(const std::string& binding) {
  Served served;
  if (!served.address) return {"no dashboard", ""};
  return {served.settled("/api/usage/claude"), accountTag(served.address->key, "claude", binding)};
}

class UsageUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PELLOQUIN_FAKE_TOOL") || prefix.root.empty())
      GTEST_SKIP() << "runs under Wine only";
    scripts = fs::temp_directory_path() / ("pelloquin-scripts-" + std::to_string(::getpid()));
    fs::create_directories(scripts);
    setenv("FAKE_TOOL_SCRIPTS", Prefix::windowsPath(scripts).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FAKE_TOOL_SCRIPTS");
    if (!scripts.empty()) fs::remove_all(scripts);
  }

  // "<tool> <arguments>.env" in the scripts folder (see fake_tool.cpp).
  void script(const std::string& command, const std::string& lines) {
    writeFile(scripts / (command + ".env"), lines);
  }
  void scriptFile(const std::string& name, const std::string& bytes) {
    writeFile(scripts / name, bytes);
  }

  // Replaces the reading's "checkedAt" after checking it lies in [from, to].
  static std::string withoutCheckTime(const std::string& body, std::int64_t from, std::int64_t to) {
    static const std::regex checked(R"("checkedAt":([0-9]+))");
    std::smatch m;
    if (!std::regex_search(body, m, checked)) return body;
    std::int64_t at = std::stoll(m[1].str());
    EXPECT_GE(at, from);
    EXPECT_LE(at, to);
    return std::regex_replace(body, checked, "\"checkedAt\":T");
  }

  fs::path snapshotPath() const { return snapshotIn(prefix); }

  // The snapshot's "at", or nullopt while there is none.
  std::optional<std::int64_t> snapshotTime() const {
    std::int64_t at = stampOf(readFile(snapshotPath()));
    return at < 0 ? std::nullopt : std::optional<std::int64_t>(at);
  }

  // Runs the status-line mode until a run has written a snapshot at `from` or
  // later (see `statusLineUntilRecorded` for why a run may not); the last run.
  StatusLineRun statusLineUntilWritten(const std::string& input, std::int64_t from) {
    const auto deadline = std::chrono::steady_clock::now() + kSettlingAtMost;
    StatusLineRun run;
    do {
      run = runStatusLine(input);
    } while (!snapshotLands(snapshotPath(), from) && std::chrono::steady_clock::now() < deadline);
    EXPECT_GE(snapshotTime().value_or(0), from) << "no status line wrote the snapshot";
    return run;
  }

  Prefix prefix;
  fs::path scripts;
};

TEST_F(UsageUnderWine, ToolsAreReportedOnceInstalledWhereTheSearchesLook) {
  {
    Served served;
    ASSERT_TRUE(served.address.has_value());
    EXPECT_EQ(served.get("/api/tools"),
              "{\"antigravity\":false,\"claude\":false,\"codex\":false" + programMember() + "}\n");
  }
  installFakeTool(prefix.profile / ".local" / "bin" / "claude.exe");
  installFakeTool(prefix.localAppData() / "agy" / "bin" / "agy.exe");
  installFakeTool(prefix.codexInstall());
  Served served;
  ASSERT_TRUE(served.address.has_value());
  EXPECT_EQ(served.get("/api/tools"),
            "{\"antigravity\":true,\"claude\":true,\"codex\":true" + programMember() + "}\n");
}

TEST_F(UsageUnderWine, AntigravityReadingComesFromItsTwoCommands) {
  installFakeTool(prefix.localAppData() / "agy" / "bin" / "agy.exe");
  scriptFile("login.txt", "Signed in as Dev.Person@Example.COM (Pro)\n");
  scriptFile(
      "usage.json",
      R"({"Status":"success","Command":{"Name":"usage","Data":{"Groups":[{"Name":"Gemini 2.5 Pro",)"
      R"("Buckets":[{"Name":"Five hour quota","Window":"5h","remaining_fraction":0.4,)"
      R"("reset_time":"2099-01-01T00:00:00Z"},{"Name":"Weekly","Window":"7d","remaining_count":7}]}]}}})");
  script("agy login --status", "FAKE_TOOL_STDOUT_FILE={scripts}\\login.txt\n");
  script("agy usage --json", "FAKE_TOOL_STDOUT_FILE={scripts}\\usage.json\n");
  Served served;
  ASSERT_TRUE(served.address.has_value());
  std::int64_t before = unixNow();
  std::string body = served.settled("/api/usage/antigravity");
  std::string tag = accountTag(served.address->key, "antigravity", "dev.person@example.com");
  EXPECT_EQ(
      withoutCheckTime(body, before, unixNow()),
      "{\"state\":\"ready\",\"rows\":[{\"label\":\"Gemini 2.5 Pro \u00b7 5-hour "
      "window\",\"remaining\":40,"
      "\"resetsAt\":4070908800},{\"label\":\"Gemini 2.5 Pro \u00b7 Weekly window\",\"remaining\":0,"
      "\"available\":7}],\"checkedAt\":T,\"accountTag\":\"" +
          tag + "\",\"plan\":\"Pro\"}\n");
}

TEST_F(UsageUnderWine, CodexReadingComesFromTheAppServerDialogue) {
  installFakeTool(prefix.codexInstall());
  scriptFile("codex.txt",
             codexDialogueScript(
                 "{\"id\":3,\"result\":{\"accountId\":\"acct-9\",\"rateLimits\":{\"primary\":{"
                 "\"usedPercent\":25,\"windowDurationMins\":300,\"resetsAt\":4070908800},"
                 "\"secondary\":{\"usedPercent\":60,\"windowDurationMins\":10080}}}}"));
  script("codex app-server --listen stdio___", "FAKE_TOOL_DIALOGUE={scripts}\\codex.txt\n");
  Served served;
  ASSERT_TRUE(served.address.has_value());
  std::int64_t before = unixNow();
  std::string body = served.settled("/api/usage/codex");
  std::string tag = accountTag(served.address->key, "codex", "user-1|Team||acct-9");
  EXPECT_EQ(withoutCheckTime(body, before, unixNow()),
            "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour "
            "limit\",\"remaining\":75,\"resetsAt\":4070908800},"
            "{\"label\":\"Weekly limit\",\"remaining\":40}],\"checkedAt\":T,\"accountTag\":\"" +
                tag + "\",\"plan\":\"team\"}\n");
}

// A model's own limit, as codex 0.177.3 reports it beside Codex's: its rows
// follow the main ones under its name, and a name that is markup never
// reaches the page (the limit's id stands in); the credits come along.
TEST_F(UsageUnderWine, CodexReadingShowsEveryLimitTheAppServerReports) {
  installFakeTool(prefix.codexInstall());
  auto limitsNamed = [](const std::string& name) {
    const std::string windows =
        "\"primary\":{\"usedPercent\":12,\"windowDurationMins\":300,\"resetsAt\":4070908800},"
        "\"secondary\":{\"usedPercent\":47,\"windowDurationMins\":10080,\"resetsAt\":4070909800}";
    return "{\"id\":3,\"result\":{\"ordinaryUsageAllowed\":null,\"rateLimits\":{\"limitId\":"
           "\"codex\",\"limitName\":null," +
           windows +
           ",\"credits\":{\"hasCredits\":true,\"unlimited\":false,\"balance\":\"120\"}},"
           "\"rateLimitsByLimitId\":{\"codex\":{\"limitId\":\"codex\",\"limitName\":null," +
           windows + "},\"codex_other\":{\"limitId\":\"codex_other\",\"limitName\":\"" + name +
           "\",\"primary\":{\"usedPercent\":3,\"windowDurationMins\":300,\"resetsAt\":4070908800},"
           "\"secondary\":{\"usedPercent\":10,\"windowDurationMins\":10080,\"resetsAt\":"
           "4070909800}}},\"accountId\":null}}";
  };
  auto rowsTitled = [](const std::string& title) {
    return "\"rows\":[{\"label\":\"5-hour limit\",\"remaining\":88,\"resetsAt\":4070908800},"
           "{\"label\":\"Weekly limit\",\"remaining\":53,\"resetsAt\":4070909800},"
           "{\"label\":\"" +
           title +
           " \u00b7 5-hour limit\",\"remaining\":97,\"resetsAt\":4070908800},"
           "{\"label\":\"" +
           title + " \u00b7 Weekly limit\",\"remaining\":90,\"resetsAt\":4070909800}]";
  };
  script("codex app-server --listen stdio___", "FAKE_TOOL_DIALOGUE={scripts}\\codex.txt\n");
  Served served;
  ASSERT_TRUE(served.address.has_value());
  const std::string tag = accountTag(served.address->key, "codex", "user-1|Team||");
  const std::string end = ",\"checkedAt\":T,\"accountTag\":\"" + tag +
                          "\",\"plan\":\"team\",\"credits\":{\"balance\":\"120\","
                          "\"unlimited\":false}}\n";

  scriptFile("codex.txt", codexDialogueScript(limitsNamed("GPT-5.3-Codex-Spark")));
  std::int64_t before = unixNow();
  std::string body = served.settled("/api/usage/codex");
  EXPECT_EQ(withoutCheckTime(body, before, unixNow()),
            "{\"state\":\"ready\"," + rowsTitled("GPT-5.3-Codex-Spark") + end);

  scriptFile("codex.txt", codexDialogueScript(limitsNamed("<img src=x onerror=alert(1)>")));
  before = unixNow();
  body = served.settled("/api/usage/codex");
  EXPECT_EQ(body.find("onerror"), std::string::npos) << body;
  EXPECT_EQ(withoutCheckTime(body, before, unixNow()),
            "{\"state\":\"ready\"," + rowsTitled("Codex other") + end);

  // The service failing behind the app server after a good reading is a check
  // that failed, not an account without limits.
  scriptFile("codex.txt", codexDialogueScript("{\"id\":3,\"error\":{\"code\":-32603,\"message\":"
                                              "\"failed to fetch codex rate limits: 502\"}}"));
  // Asked once: an answer that settles would be asked again while it reads "error".
  before = unixNow();
  body = served.get("/api/usage/codex");
  EXPECT_EQ(withoutCheckTime(body, before, unixNow()), "{\"state\":\"error\",\"checkedAt\":T}\n");
}

TEST_F(UsageUnderWine, StatusLineWritesTheSnapshotThatTheDashboardServes) {
  installFakeTool(prefix.profile / ".local" / "bin" / "claude.exe");
  scriptFile("auth.json", signedInAs("One@Example.com", "org-1"));
  script("claude auth status", "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\n");
  Digest digest = sha256("Pelloquin/1/one@example.com|org-1|claude.ai").value();
  std::string binding = lowerHex(digest);

  std::string input =
      R"({"session_id":"s","rate_limits":{"five_hour":{"used_percentage":42,"resets_at":4070908800},)"
      R"("seven_day":{"used_percentage":10,"resets_at":0}}})";
  std::int64_t before = unixNow();
  StatusLineRun run = statusLineUntilWritten(input, before);
  std::int64_t after = unixNow();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.printed, "5-hour limit: 58% left  \u00b7  Weekly limit: 90% left\n");

  fs::path snapshot = snapshotPath();
  std::string written = readFile(snapshot);
  std::optional<std::int64_t> writtenAt = snapshotTime();
  ASSERT_TRUE(writtenAt.has_value()) << written;
  std::int64_t stamp = *writtenAt;
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  const std::string micros = microsMemberOf(written);
  EXPECT_TRUE(micros.starts_with(",\"atMicros\":" + std::to_string(stamp))) << written;
  EXPECT_EQ(written,
            "{\"binding\":\"" + binding + "\",\"at\":" + std::to_string(stamp) + micros +
                ",\"rate_limits\":{\"five_hour\":{\"used_percentage\":42,\"resets_at\":4070908800},"
                "\"seven_day\":{\"used_percentage\":10,\"resets_at\":0}}}\n");
  for (const auto& entry : fs::directory_iterator(snapshot.parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".usage-")) << entry.path();
  }

  Served served;
  ASSERT_TRUE(served.address.has_value());
  std::string tag = accountTag(served.address->key, "claude", binding);
  EXPECT_EQ(served.settled("/api/usage/claude"),
            "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour "
            "limit\",\"remaining\":58,\"resetsAt\":4070908800},"
            "{\"label\":\"Weekly limit\",\"remaining\":90}],\"checkedAt\":" +
                std::to_string(stamp) + ",\"accountTag\":\"" + tag + "\",\"plan\":\"max\"}\n");

  auto snapshotWith = [&](const std::string& who, std::int64_t when, const std::string& window) {
    return "{\"binding\":\"" + who + "\",\"at\":" + std::to_string(when) + ",\"rate_limits\":{" +
           window + "}}\n";
  };
  const std::string fiveHour = R"("five_hour":{"used_percentage":42,"resets_at":4070908800})";
  // Forty minutes old, its window not reset: still shown, with the time it was read.
  const std::int64_t earlier = unixNow() - 2400;
  writeFile(snapshot, snapshotWith(binding, earlier, fiveHour));
  EXPECT_EQ(served.settled("/api/usage/claude"),
            "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour "
            "limit\",\"remaining\":58,\"resetsAt\":4070908800}],\"checkedAt\":" +
                std::to_string(earlier) + ",\"accountTag\":\"" + tag + "\",\"plan\":\"max\"}\n");

  // A window without a reset time past 15 minutes, or another account: the
  // page is told to connect the status line.
  for (const std::string& stale :
       {snapshotWith(binding, unixNow() - 901,
                     R"("seven_day":{"used_percentage":10,"resets_at":0})"),
        snapshotWith(std::string(64, 'a'), unixNow(), fiveHour)}) {
    writeFile(snapshot, stale);
    std::int64_t from = unixNow();
    std::string body = served.settled("/api/usage/claude");
    EXPECT_EQ(withoutCheckTime(body, from, unixNow()),
              "{\"state\":\"unavailable\",\"checkedAt\":T,\"plan\":\"max\"}\n");
  }
}

// Status lines at once, each leaving its reading to a follow-up: the
// dashboard never reads a torn snapshot and the newest reading lands. Eight
// by default; PELLOQUIN_WRITERS=50 for the load that Claude Code instances
// side by side can make (bench/statusline_bench measures that one).
TEST_F(UsageUnderWine, StatusLinesAtOnceNeverLeaveAPartSnapshot) {
  installFakeTool(prefix.profile / ".local" / "bin" / "claude.exe");
  scriptFile("auth.json", signedInAs("One@Example.com", ""));
  script("claude auth status", "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\n");
  const std::string input =
      R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":4070908800}}})";
  statusLineUntilWritten(input, unixNow());
  // The snapshot written, with its time moved back: a round's own writes
  // then show as a later "at", whatever their exit codes say.
  const std::string written = readFile(snapshotPath());
  const std::string binding = written.substr(0, written.find(",\"at\":"));
  auto agedSnapshot = [&] {
    writeFile(snapshotPath(), binding + ",\"at\":" + std::to_string(unixNow() - 100) +
                                  ",\"rate_limits\":{\"five_hour\":{\"used_percentage\":42,"
                                  "\"resets_at\":4070908800}}}\n");
  };
  Served served;
  ASSERT_TRUE(served.address.has_value());

  // The dashboard reads the snapshot the way it always does while they replace
  // it. A part-written file would read as "unavailable". On a loaded machine
  // some status lines may miss their account check (snapshot untouched) and a
  // reading may end in "error" for the same reason; neither is a torn
  // snapshot. A round in which no status line wrote proves nothing, so rounds
  // go on until one has (three at the most).
  const int count =
      std::getenv("PELLOQUIN_WRITERS") ? std::atoi(std::getenv("PELLOQUIN_WRITERS")) : 8;
  int rounds = 0, reads = 0, ready = 0;
  bool writtenInRound = false;
  while (!writtenInRound && rounds < 3) {
    ++rounds;
    agedSnapshot();
    const std::int64_t roundStart = unixNow();
    std::int64_t lastStart = roundStart;
    std::vector<std::unique_ptr<LaunchedProgram>> writers;
    for (int i = 0; i < count; ++i) {
      lastStart = unixNow();
      writers.push_back(std::make_unique<LaunchedProgram>(
          std::vector<std::string>{"--claude-statusline"}, input));
    }
    auto running = [&] {
      for (auto& writer : writers) {
        if (!writer->waitExit(0ms)) return true;
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    int roundReads = 0;
    // The follow-ups record after the status lines have exited: reads go on
    // until the newest reading (the last status line's, or one as new) is in.
    auto newestIn = [&] { return snapshotTime().value_or(0) >= lastStart; };
    while ((running() || !newestIn() || roundReads == 0) &&
           std::chrono::steady_clock::now() < deadline) {
      RawResponse response = served.request("/api/usage/claude");
      ASSERT_EQ(response.status, 200) << response.body;
      bool isReady = response.body.starts_with(
          "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour limit\",\"remaining\":58,");
      EXPECT_TRUE(isReady || response.body.starts_with("{\"state\":\"error\",")) << response.body;
      ready += isReady;
      ++roundReads;
    }
    reads += roundReads;
    for (auto& writer : writers) {
      auto code = writer->waitExit(30s);
      EXPECT_TRUE(code == 0 || code == 1) << (code ? std::to_string(*code) : "still running");
    }
    writtenInRound = newestIn();
  }
  EXPECT_TRUE(writtenInRound) << "the newest reading of " << rounds << " rounds never landed";
  EXPECT_TRUE(served.settled("/api/usage/claude").starts_with("{\"state\":\"ready\","));
  // A follow-up whose reading came later in the same second may still be
  // writing its own (the check above is in whole seconds): every temporary
  // file must be gone once the follow-ups are done, within their own limits.
  auto temporaryLeft = [&]() -> std::optional<fs::path> {
    for (const auto& entry : fs::directory_iterator(snapshotPath().parent_path())) {
      if (entry.path().filename().string().starts_with(".usage-")) return entry.path();
    }
    return std::nullopt;
  };
  const auto temporariesDeadline = std::chrono::steady_clock::now() + kFollowUpAtMost;
  std::optional<fs::path> left = temporaryLeft();
  while (left && std::chrono::steady_clock::now() < temporariesDeadline) {
    std::this_thread::sleep_for(50ms);
    left = temporaryLeft();
  }
  EXPECT_FALSE(left.has_value()) << left->string();
  std::cout << "status lines: " << count << " a round, rounds " << rounds
            << "; reads while they ran: " << reads << ", ready " << ready << "\n";
}

TEST_F(UsageUnderWine, StatusLineShowsAWindowPastItsLimitAsZeroLeftAndSoDoesTheDashboard) {
  uninstallClaude(prefix);
  installFakeTool(prefix.profile / ".local" / "bin" / "claude.exe");
  scriptFile("auth.json", kSignedInAsUuid9);
  script("claude auth status", "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\n");
  std::string written = statusLineUntilRecorded(
      prefix,
      R"({"session_id":"s","model":{"id":"m"},"rate_limits":{"five_hour":{"used_percentage":105,)"
      R"("resets_at":4070908800},"seven_day":{"used_percentage":20,"resets_at":0}}})",
      "5-hour limit: 0% left  \u00b7  Weekly limit: 80% left\n");
  std::int64_t stamp = stampOf(written);
  EXPECT_EQ(
      written,
      "{\"binding\":\"" + uuid9Binding() + "\",\"at\":" + std::to_string(stamp) +
          microsMemberOf(written) +
          ",\"rate_limits\":{\"five_hour\":{\"used_percentage\":105,\"resets_at\":4070908800},"
          "\"seven_day\":{\"used_percentage\":20,\"resets_at\":0}}}\n");

  auto [view, tag] = claudeViewFor(uuid9Binding());
  EXPECT_EQ(view,
            "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour "
            "limit\",\"remaining\":0,\"resetsAt\":4070908800,\"level\":\"reached\"},"
            "{\"label\":\"Weekly limit\",\"remaining\":80}],\"checkedAt\":" +
                std::to_string(stamp) + ",\"accountTag\":\"" + tag + "\",\"plan\":\"max\"}\n");
}

TEST_F(UsageUnderWine, StatusLineWithoutClaudePrintsItsLineExitsZeroAndLeavesTheSnapshot) {
  uninstallClaude(prefix);
  const std::string earlier =
      "{\"binding\":\"" + std::string(64, 'b') +
      "\",\"at\":1,\"rate_limits\":{\"five_hour\":{\"used_percentage\":1,\"resets_at\":0}}}\n";
  writeFile(snapshotIn(prefix), earlier);
  // A figure of its own: its follow-up may outlive the test, and find the
  // Claude Code that a later test installs.
  StatusLineRun run = runStatusLine(
      R"({"rate_limits":{"five_hour":{"used_percentage":43,"resets_at":4070908800}}})");
  EXPECT_EQ(run.printed, "5-hour limit: 57% left\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(readFile(snapshotIn(prefix)), earlier);
  // The hook's own follow-up runs on unseen; the same follow-up, run here to
  // its end, leaves the snapshot as it was.
  LaunchedProgram followUp({"--claude-statusline-record", microsNow(), "43/4070908800", "-"});
  EXPECT_EQ(followUp.waitExit(kFollowUpAtMost), 0);
  EXPECT_EQ(readFile(snapshotIn(prefix)), earlier);
  for (const auto& entry : fs::directory_iterator(snapshotIn(prefix).parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".usage-")) << entry.path();
  }
}

TEST_F(UsageUnderWine, StatusLineInputThatIsNotJsonPrintsNothingAndExitsOne) {
  StatusLineRun run = runStatusLine("5-hour limit: 42%");
  EXPECT_EQ(run.printed, "");
  EXPECT_EQ(run.exitCode, 1);
}

// npm without install scripts: the package's own bin\claude.exe stays a text
// stub, and the real program is the one in the platform package beside it.
TEST_F(UsageUnderWine, StatusLineFindsClaudePastNpmsTextStub) {
  uninstallClaude(prefix);
  fs::remove(snapshotIn(prefix));
  std::string stub =
      "#!/bin/sh\n# stands here until the install script copies the program over it\n";
  stub.resize(1024, '#');
  writeFile(npmModulesIn(prefix) / "claude-code" / "bin" / "claude.exe", stub);
  writeFile(npmModulesIn(prefix) / "claude-code" / "package.json",
            "{\"name\":\"@anthropic-ai/claude-code\"}\n");
  installFakeTool(npmModulesIn(prefix) / "claude-code-win32-x64" / "claude.exe");
  scriptFile("auth.json", kSignedInAsUuid9);
  script("claude auth status", "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\n");

  std::string written = statusLineUntilRecorded(
      prefix, R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":4070908800}}})",
      "5-hour limit: 58% left\n");
  EXPECT_TRUE(written.starts_with("{\"binding\":\"" + uuid9Binding() + "\",")) << written;

  auto [view, tag] = claudeViewFor(uuid9Binding());
  EXPECT_EQ(view,
            "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour "
            "limit\",\"remaining\":58,\"resetsAt\":4070908800}],"
            "\"checkedAt\":" +
                std::to_string(stampOf(written)) + ",\"accountTag\":\"" + tag +
                "\",\"plan\":\"max\"}\n");
  uninstallClaude(prefix);
}

// Claude Code ends a status-line command still running at its next update.
// The line is out before the account check: a hook ended as soon as its line
// arrived still has its reading recorded, by the follow-up, while the
// account check (1.5 s here) would have held a hook that did it itself.
TEST_F(UsageUnderWine, AHookEndedRightAfterItsLineStillHasItsReadingRecorded) {
  uninstallClaude(prefix);
  installFakeTool(prefix.profile / ".local" / "bin" / "claude.exe");
  scriptFile("auth.json", kSignedInAsUuid9);
  script("claude auth status",
         "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\nFAKE_TOOL_SLEEP_MS=1500\n");
  fs::remove(snapshotPath());
  const std::int64_t before = unixNow();
  LaunchedProgram hook(
      {"--claude-statusline"},
      R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":4070908800}}})");
  EXPECT_EQ(hook.readLine(30s).value_or(""), "5-hour limit: 58% left\n");
  ::kill(hook.pid(), SIGKILL);
  hook.waitExit(30s);
  ASSERT_TRUE(snapshotLands(snapshotPath(), before)) << "no reading was recorded";
  EXPECT_TRUE(readFile(snapshotPath()).starts_with("{\"binding\":\"" + uuid9Binding() + "\","));
}

// Two status lines in one second, the first with a slow account check: its
// follow-up finishes last and leaves the second's figures in the snapshot.
TEST_F(UsageUnderWine, TheLaterStatusLineOfOneSecondWinsOverASlowerEarlierOne) {
  uninstallClaude(prefix);
  installFakeTool(prefix.profile / ".local" / "bin" / "claude.exe");
  scriptFile("auth.json", kSignedInAsUuid9);
  const fs::path started = scripts / "slow-check-started";
  script("claude auth status",
         "FAKE_TOOL_PID_FILE={scripts}\\slow-check-started\n"
         "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\n"
         "FAKE_TOOL_SLEEP_MS=3000\n");
  fs::remove(snapshotPath());
  const std::string second = std::to_string(unixNow());
  auto followUp = [&](const std::string& micros, const char* window) {
    return std::make_unique<LaunchedProgram>(
        std::vector<std::string>{"--claude-statusline-record", second + micros, window, "-"});
  };
  std::unique_ptr<LaunchedProgram> earlier = followUp("100000", "30/4070908800");
  const auto deadline = std::chrono::steady_clock::now() + kSettlingAtMost;
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(started)) << "the earlier follow-up's account check never started";
  script("claude auth status", "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\n");
  // The account check may miss under load: the later reading is recorded
  // again until it is in.
  const std::string later = ",\"atMicros\":" + second + "600000";
  do {
    EXPECT_EQ(followUp("600000", "70/4070908800")->waitExit(kFollowUpAtMost), 0);
  } while (microsMemberOf(readFile(snapshotPath())) != later &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(earlier->waitExit(kFollowUpAtMost), 0);
  EXPECT_EQ(readFile(snapshotPath()),
            "{\"binding\":\"" + uuid9Binding() + "\",\"at\":" + second + later +
                ",\"rate_limits\":{\"five_hour\":{\"used_percentage\":70,\"resets_at\":"
                "4070908800}}}\n");
}

// A window whose reset time the snapshot's reader refuses is left out of the
// snapshot; the dashboard shows the other one.
TEST_F(UsageUnderWine, AWindowWithAResetTimeBeforeTheEpochLeavesTheOtherOnTheDashboard) {
  uninstallClaude(prefix);
  installFakeTool(prefix.profile / ".local" / "bin" / "claude.exe");
  scriptFile("auth.json", kSignedInAsUuid9);
  script("claude auth status", "FAKE_TOOL_STDOUT_FILE={scripts}\\auth.json\n");
  fs::remove(snapshotPath());
  StatusLineRun run =
      statusLineUntilWritten(R"({"rate_limits":{"five_hour":{"used_percentage":10,"resets_at":-1},)"
                             R"("seven_day":{"used_percentage":20,"resets_at":4070908800}}})",
                             unixNow());
  EXPECT_EQ(run.printed, "Weekly limit: 80% left\n");
  const std::string written = readFile(snapshotPath());
  auto [view, tag] = claudeViewFor(uuid9Binding());
  EXPECT_EQ(view,
            "{\"state\":\"ready\",\"rows\":[{\"label\":\"Weekly limit\",\"remaining\":80,"
            "\"resetsAt\":4070908800}],\"checkedAt\":" +
                std::to_string(stampOf(written)) + ",\"accountTag\":\"" + tag +
                "\",\"plan\":\"max\"}\n")
      << written;
}

// Standard input left open, and a lone surrogate in an ignored member.
TEST_F(UsageUnderWine, StatusLineInputLeftOpenOrWithABrokenNameStillGivesItsLine) {
  uninstallClaude(prefix);
  StatusLineRun broken = runStatusLine(
      R"({"cwd":"C:\\work\ud800","rate_limits":{"five_hour":{"used_percentage":42,"resets_at":4070908800}}})");
  EXPECT_EQ(broken.printed, "5-hour limit: 58% left\n");
  EXPECT_EQ(broken.exitCode, 0);

  // Its standard input a pipe whose writer stays, writing nothing; or one
  // that keeps sending a space at a time and never completes a value.
  for (const char* writer : {"sleep 20", "while ((SECONDS < 20)); do printf ' '; done"}) {
    std::vector<std::string> held = {"/bin/bash", "-c",
                                     std::string("exec \"$@\" < <(") + writer + ")", "bash"};
    for (const std::string& part : launchCommand()) held.push_back(part);
    const auto start = std::chrono::steady_clock::now();
    LaunchedProgram open({"--claude-statusline"}, held);
    EXPECT_EQ(open.readLine(30s).value_or(""), "Pelloquin \u00b7 awaiting usage\n") << writer;
    std::cout << "input from `" << writer << "`: the line after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count()
              << " ms\n";
    EXPECT_EQ(open.waitExit(30s), 0) << writer;
  }
}

}  // namespace
}  // namespace pelloquin::test_support
