// The real Windows program in window mode under Wine, on the desktop, in a
// prefix of this test's own: our WebView2 runtime double as the browser (no
// page script runs, so every read is the watcher's or one this test makes as
// the page would), our fake tool as Codex, and the notification-area
// stand-in (tests/support/tray_driver.cpp) started before the program. Wine
// traces the taskbar button's calls on the program's standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <list>
#include <sstream>
#include <thread>

#include "e2e/launched_program.h"
#include "e2e/wine_tools.h"
#include "platform/unix_clock.h"

namespace pelloquin::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Shell_NotifyIconW's messages and flags, and the window messages the test
// plays, as Windows numbers them.
constexpr int kAdd = 0, kModify = 1, kDelete = 2;
constexpr unsigned kInfoFlag = 0x10;                      // NIF_INFO
constexpr unsigned kBalloonFlags = 0x80 | 0x20 | 0x04;    // quiet time, large, own icon
constexpr unsigned kBalloonTimeout = 0x404 | (1u << 16);  // NIN_BALLOONTIMEOUT, icon 1
// WM_COMMAND with the menu's Refresh and Quit.
constexpr const char* kRefreshCommand = "273 20482 0";
constexpr const char* kQuitCommand = "273 20483 0";
constexpr int kMinimize = 6;  // SW_MINIMIZE

// The icon names Codex within a minute of start.
constexpr auto kFirstGlanceAtMost = 60s;
// What the window shows after a read the test made: the window thread is
// quick, Wine under load less so.
constexpr auto kShownAtMost = 30s;

std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return out;
}

// One Shell_NotifyIconW call, as the tray driver writes it.
struct TrayCall {
  int message = -1;
  unsigned long process = 0;
  std::string owner;  // the window's handle in hex
  unsigned flags = 0, callbackMessage = 0, infoFlags = 0;
  std::string tip, infoTitle, info;

  bool balloon() const { return message == kModify && (flags & kInfoFlag); }
};

std::optional<TrayCall> parseCall(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream parts(line);
  for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
  if (fields.size() < 8 || fields[0] != "call") return std::nullopt;
  fields.resize(11);
  return TrayCall{.message = std::stoi(fields[1]),
                  .process = std::stoul(fields[2]),
                  .owner = fields[3],
                  .flags = static_cast<unsigned>(std::stoul(fields[5])),
                  .callbackMessage = static_cast<unsigned>(std::stoul(fields[6])),
                  .infoFlags = static_cast<unsigned>(std::stoul(fields[7])),
                  .tip = unescaped(fields[8]),
                  .infoTitle = unescaped(fields[9]),
                  .info = unescaped(fields[10])};
}

// The tray driver under Wine: every call it has seen, and its commands.
class Tray {
 public:
  explicit Tray(const std::string& driver)
      : program_({launchCommand().front(), driver}, LaunchedProgram::Input::Piped) {}

  bool ready() { return program_.readLine(60s).value_or("") == "ready\n"; }

  // The index of the first call from `from` on that `matches`, waiting until
  // `deadline`; none when it did not come.
  std::optional<std::size_t> waitFor(const std::function<bool(const TrayCall&)>& matches,
                                     std::size_t from, Clock::time_point deadline) {
    for (std::size_t i = from;; ++i) {
      while (i >= calls_.size()) {
        if (!readOne(deadline)) return std::nullopt;
      }
      if (matches(calls_[i])) return i;
    }
  }

  // Sends one command and returns its answer.
  std::string command(const std::string& line) {
    if (!program_.send(line + "\n")) return "not sent";
    const std::size_t asked = answers_;
    const auto deadline = Clock::now() + 30s;
    while (answers_ == asked) {
      if (!readOne(deadline)) return "no answer";
    }
    return lastAnswer_;
  }

  const std::vector<TrayCall>& calls() const { return calls_; }
  // What each call said, a line each, for a failure's message.
  std::string described() const {
    std::string text;
    for (const TrayCall& call : calls_) {
      text += std::to_string(call.message) + " flags " + std::to_string(call.flags) + " tip [" +
              call.tip + "] title [" + call.infoTitle + "] info [" + call.info + "]\n";
    }
    return text;
  }

 private:
  bool readOne(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    std::optional<std::string> line = program_.readLine(std::max(left, 0ms));
    if (!line) return false;
    line->pop_back();
    if (std::optional<TrayCall> call = parseCall(*line)) {
      calls_.push_back(std::move(*call));
    } else {
      lastAnswer_ = *line;
      ++answers_;
    }
    return true;
  }

  LaunchedProgram program_;
  std::vector<TrayCall> calls_;
  std::size_t answers_ = 0;
  std::string lastAnswer_;
};

// Stand-in Codex figures: the 5-hour window `used` percent used, resetting
// `hours` and a half from now; the weekly window well clear.
std::string codexAt(int used, int hours) {
  const std::int64_t resetsAt = unixNow() + hours * 3600 + 1800;
  return codexDialogueScript(
      "{\"id\":3,\"result\":{\"rateLimits\":{\"primary\":{\"usedPercent\":" + std::to_string(used) +
      ",\"windowDurationMins\":300,\"resetsAt\":" + std::to_string(resetsAt) +
      "},\"secondary\":{\"usedPercent\":30,\"windowDurationMins\":10080}}}}");
}

bool tipStarts(const TrayCall& call, const std::string& text) {
  return call.message == kModify && !(call.flags & kInfoFlag) && call.tip.starts_with(text);
}

// One program's story on the desktop, step by step, against the tray
// driver that started before it.
class Story {
 public:
  Story(const std::string& driver, const std::function<void(int used, int hours)>& script,
        fs::path record)
      : tray_(driver), script_(script), record_(std::move(record)) {}

  enum class Shown { Normally, Minimised };

  // Starts the program once the tray is there; the watcher's own first read
  // (no page asks for it) names Codex on the icon within a minute. Minimised:
  // the window is minimised as soon as its icon is added.
  void start(Shown shown) {
    ASSERT_TRUE(tray_.ready()) << "the tray driver did not start";
    script_(85, 2);
    const auto started = Clock::now();
    {
      // Wine traces the taskbar's interface on the program's standard error.
      ScopedVariable traceTaskbar("WINEDEBUG", "-all,fixme+explorerframe");
      window_.emplace(std::vector<std::string>{});
    }
    std::optional<std::size_t> added = tray_.waitFor(
        [](const TrayCall& call) { return call.message == kAdd; }, 0, started + kFirstGlanceAtMost);
    ASSERT_TRUE(added.has_value()) << "no icon; the window said " << window_->standardError();
    program_ = tray_.calls()[*added].process;
    owner_ = tray_.calls()[*added].owner;
    if (shown == Shown::Minimised) {
      EXPECT_EQ(tray_.command("show " + owner_ + " " + std::to_string(kMinimize)), "shown");
      EXPECT_EQ(tray_.command("iconic " + owner_), "iconic 1");
    }
    std::optional<std::size_t> named =
        tray_.waitFor(mine([](const TrayCall& call) {
                        return tipStarts(call, "Codex 15% left \u00b7 resets in 2h");
                      }),
                      *added, started + kFirstGlanceAtMost);
    ASSERT_TRUE(named.has_value()) << "no tooltip named Codex within a minute:\n"
                                   << tray_.described();
    std::cout
        << "Codex on the icon "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()
        << " ms after start\n";
    from_ = *named;
  }

  // The stand-in reports the limit reached and the page reads it: one
  // notification, as the program composes it, with Pelloquin's own icon.
  void reachTheLimit() {
    std::optional<DashboardAddress> address = navigatedAddress();
    ASSERT_TRUE(address.has_value()) << readFile(record_);
    page_.emplace(DashboardRequests{*address});
    script_(100, 2);
    pageReadsCodex();
    std::optional<std::size_t> balloon =
        tray_.waitFor(mine([](const TrayCall& call) { return call.balloon(); }), from_,
                      Clock::now() + kShownAtMost);
    ASSERT_TRUE(balloon.has_value()) << "no notification came; the icon's calls:\n"
                                     << tray_.described();
    const TrayCall note = tray_.calls()[*balloon];
    EXPECT_EQ(note.infoTitle, "Codex");
    EXPECT_TRUE(note.info.starts_with("5-hour limit reached, resets in 2h")) << note.info;
    EXPECT_EQ(note.infoFlags, kBalloonFlags);
    // The shell says it is gone, so a next one would show at once.
    EXPECT_EQ(post(std::to_string(note.callbackMessage) + " 0 " + std::to_string(kBalloonTimeout)),
              "posted 1");
    from_ = *balloon;
  }

  // Later reads, the page's and the watcher's (the menu's Refresh), make no
  // other notification.
  void readOnWithoutAnotherNotice() {
    // A page that comes and goes (a reload, a browser that failed) leaves
    // the watcher watching: the window is still open.
    pageComesAndGoes();
    shownAfter(3, [&] { pageReadsCodex(); });
    shownAfter(4, [&] { EXPECT_EQ(post(kRefreshCommand), "posted 1"); });
    shownAfter(5, [&] { pageReadsCodex(); });
    // This read's tooltip comes after every notice the reads before it made
    // was queued; the window's next turn (an Explorer restart, which re-adds
    // the icon) comes after each of those was shown.
    shownAfter(6, [&] { pageReadsCodex(); });
    EXPECT_EQ(post("TaskbarCreated 0 0"), "posted 1");
    std::optional<std::size_t> readded =
        tray_.waitFor(mine([](const TrayCall& call) { return call.message == kAdd; }), from_,
                      Clock::now() + kShownAtMost);
    ASSERT_TRUE(readded.has_value()) << "TaskbarCreated did not re-add the icon";
    EXPECT_TRUE(tray_.calls()[*readded].tip.starts_with("Codex 0% left"))
        << tray_.calls()[*readded].tip;
    std::size_t balloons = 0;
    for (const TrayCall& call : tray_.calls())
      balloons += call.process == program_ && call.balloon();
    EXPECT_EQ(balloons, 1u) << tray_.described();
  }

  bool minimised() { return tray_.command("iconic " + owner_) == "iconic 1"; }

  // The taskbar button, once it exists, shows the reached limit: the error
  // state and its overlay. (Wine traces only the first progress call of a
  // process: the button is made after the limit was reached.)
  void showsTheErrorOnTheTaskbar() {
    EXPECT_EQ(post("TaskbarButtonCreated 0 0"), "posted 1");
    char hwnd[40];
    std::snprintf(hwnd, sizeof hwnd, "hwnd %016llX, ", std::stoull(owner_, nullptr, 16));
    const std::string button = hwnd;
    std::string trace;
    auto traced = [&] {
      return trace.find(button + "flags 4 stub") != std::string::npos &&
             trace.find("pszDescription L\"Limit reached\" stub") != std::string::npos;
    };
    const auto deadline = Clock::now() + kShownAtMost;
    while (!traced() && Clock::now() < deadline) {
      trace += window_->standardError();
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(traced()) << trace;
  }

  // Quit from the menu: the program ends and its icon leaves with it.
  void quit() {
    EXPECT_EQ(post(kQuitCommand), "posted 1");
    EXPECT_EQ(window_->waitExit(kShownAtMost), 0);
    EXPECT_TRUE(tray_
                    .waitFor(mine([](const TrayCall& call) { return call.message == kDelete; }),
                             from_, Clock::now() + kShownAtMost)
                    .has_value())
        << "the icon stayed";
  }

 private:
  std::function<bool(const TrayCall&)> mine(std::function<bool(const TrayCall&)> matches) const {
    return [program = program_, matches = std::move(matches)](const TrayCall& call) {
      return call.process == program && matches(call);
    };
  }

  std::string post(const std::string& message) {
    return tray_.command("post " + owner_ + " " + message);
  }

  // The dashboard's address, from the navigation the runtime double recorded.
  std::optional<DashboardAddress> navigatedAddress() const {
    const auto deadline = Clock::now() + kShownAtMost;
    do {
      std::stringstream lines(readFile(record_));
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("navigate ")) return parseAddress(line.substr(9) + "\n");
      }
      std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
  }

  void pageComesAndGoes() const {
    RawConnection presence(page_->address.port);
    ASSERT_TRUE(presence.send("GET /api/presence HTTP/1.1\r\nHost: " + page_->address.host +
                              "\r\nX-Pelloquin-Session: " + page_->address.key + "\r\n\r\n"));
    std::optional<std::string> answer = presence.receive(kShownAtMost);
    ASSERT_TRUE(answer && answer->starts_with("HTTP/1.1 200")) << answer.value_or("closed");
  }

  // A read this test makes as the page would; under load one may read
  // "error" (see DashboardRequests::settled).
  void pageReadsCodex() const {
    const std::string body = page_->settled("/api/usage/codex");
    EXPECT_TRUE(body.starts_with(
        "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour limit\",\"remaining\":0,"))
        << body;
  }

  // Scripts the limit reached with a reset `hours` away, reads, and waits
  // for the tooltip of that reset, so the window has taken the read. A read
  // that reads "error" under load shows no figure: it is made again.
  void shownAfter(int hours, const std::function<void()>& read) {
    script_(100, hours);
    const std::string tip = "Codex 0% left \u00b7 resets in " + std::to_string(hours) + "h";
    const auto deadline = Clock::now() + kSettlingAtMost;
    std::optional<std::size_t> at;
    while (!at && Clock::now() < deadline) {
      read();
      at = tray_.waitFor(mine([&](const TrayCall& call) { return tipStarts(call, tip); }), from_,
                         std::min(deadline, Clock::now() + kShownAtMost));
    }
    ASSERT_TRUE(at.has_value()) << "no tooltip " << tip << ":\n" << tray_.described();
    from_ = *at;
  }

  Tray tray_;
  std::function<void(int, int)> script_;
  fs::path record_;
  std::optional<LaunchedProgram> window_;
  std::optional<DashboardRequests> page_;
  unsigned long program_ = 0;  // the program's Windows process id
  std::string owner_;          // its window
  std::size_t from_ = 0;       // the tray's calls seen so far
};

class DesktopUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* runtime = std::getenv("PELLOQUIN_RUNTIME_DOUBLE");
    const char* driver = std::getenv("PELLOQUIN_TRAY_DRIVER");
    if (!runtime || !driver || !std::getenv("PELLOQUIN_FAKE_TOOL") || prefix.profile.empty())
      GTEST_SKIP() << "runs under Wine only, with the runtime double and the tray driver";
    std::signal(SIGPIPE, SIG_IGN);
    trayDriver = driver;
    work = fs::temp_directory_path() / ("pelloquin-desktop-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "scripts");
    installFakeTool(prefix.codexInstall());
    // The runtime folder above EBWebView\x64\EmbeddedBrowserWebView.dll.
    const fs::path runtimeFolder = fs::path(runtime).parent_path().parent_path().parent_path();
    environment.emplace_back("FAKE_TOOL_SCRIPTS", Prefix::windowsPath(work / "scripts"));
    environment.emplace_back("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                             Prefix::windowsPath(runtimeFolder));
    environment.emplace_back("PELLOQUIN_DOUBLE_RECORD", Prefix::windowsPath(work / "record.txt"));
    environment.emplace_back("PELLOQUIN_DOUBLE_EVENTS", "completed:ok");
    writeFile(work / "scripts" / "codex app-server --listen stdio___.env",
              "FAKE_TOOL_DIALOGUE={scripts}\\codex.txt\n");
  }
  void TearDown() override {
    environment.clear();
    std::error_code ignored;
    if (!work.empty()) fs::remove_all(work, ignored);
  }

  // Sets the stand-in Codex's figures for its next reads.
  std::function<void(int used, int hours)> codexScript() {
    return [this](int used, int hours) {
      writeFile(work / "scripts" / "codex.txt", codexAt(used, hours));
    };
  }

  Prefix prefix;
  fs::path work;
  std::string trayDriver;
  std::list<ScopedVariable> environment;
};

TEST_F(DesktopUnderWine, TheIconNamesCodexAndOneNotificationMarksTheReachedLimit) {
  Story story(trayDriver, codexScript(), work / "record.txt");
  ASSERT_NO_FATAL_FAILURE(story.start(Story::Shown::Normally));
  ASSERT_NO_FATAL_FAILURE(story.reachTheLimit());
  ASSERT_NO_FATAL_FAILURE(story.readOnWithoutAnotherNotice());
  story.showsTheErrorOnTheTaskbar();
  story.quit();
}

// Minimised from the start, the browser is hidden and no page would check:
// the watcher's reads and a page's still reach the desktop, and none
// restores the window.
TEST_F(DesktopUnderWine, MinimisedTheSameHappens) {
  Story story(trayDriver, codexScript(), work / "record.txt");
  ASSERT_NO_FATAL_FAILURE(story.start(Story::Shown::Minimised));
  ASSERT_NO_FATAL_FAILURE(story.reachTheLimit());
  ASSERT_NO_FATAL_FAILURE(story.readOnWithoutAnotherNotice());
  EXPECT_TRUE(story.minimised()) << "the window was restored";
  story.showsTheErrorOnTheTaskbar();
  story.quit();
}

}  // namespace
}  // namespace pelloquin::test_support
