// The window's desktop side under Wine: window_host's sibling desktop_host
// runs the real window with a feed the test drives, against our WebView2
// double; a stand-in notification area (tests/support/tray_stand_in.h) reads
// the icon's calls, and Wine's trace of the taskbar's interface (written to
// the log this suite's standard error goes to) shows the taskbar button.
// Usage: desktop_gui_tests DESKTOP_HOST STDERR_LOG (Unix or Windows paths).
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf.h"
#include "support/tray_stand_in.h"
#include "support/wait.h"
#include "support/wine_path.h"
#include "window/glance_art.h"

namespace {

namespace fs = std::filesystem;
using pelloquin::test_support::TrayCall;
using pelloquin::test_support::TrayStandIn;

fs::path gHost;
fs::path gLog;
TrayStandIn* gTray = nullptr;

constexpr DWORD kWaitMs = 15000;
constexpr UINT kOpenCommand = 0x5001, kRefreshCommand = 0x5002, kQuitCommand = 0x5003;
constexpr const char kAddress[] =
    "http://127.0.0.1:49152/#AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool isAdd(const TrayCall& call) { return call.message == NIM_ADD; }
bool isBalloon(const TrayCall& call) {
  return call.message == NIM_MODIFY && (call.flags & NIF_INFO);
}

// One desktop_host with its pipes, the double scripted to load the dashboard.
class DesktopGui : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gTray && gTray->ready());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    work_ = fs::path(temp) /
            (L"pelloquin-desktop-" +
             pelloquin::widen(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(work_);
    fs::create_directories(work_ / L"appdata");
    record_ = work_ / L"record.txt";
    SetEnvironmentVariableW(L"PELLOQUIN_DOUBLE_RECORD", record_.c_str());
    SetEnvironmentVariableW(L"PELLOQUIN_DOUBLE_EVENTS", L"completed:ok");
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                            (gHost.parent_path() / L"webview2_runtime").c_str());
    SetEnvironmentVariableW(L"LocalAppData", (work_ / L"appdata").c_str());
    SetEnvironmentVariableW(L"WINEDEBUG", L"-all,fixme+explorerframe");
    SetEnvironmentVariableW(L"PELLOQUIN_DOUBLE_FAIL", nullptr);
    logStart_ = readFile(gLog).size();
    start();
  }
  void TearDown() override {
    stop();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  // Ends the host and starts a new one, its trace read from here on; the
  // double fails at `failure` when one is named.
  void restart(const wchar_t* failure = nullptr) {
    stop();
    SetEnvironmentVariableW(L"PELLOQUIN_DOUBLE_FAIL", failure);
    logStart_ = readFile(gLog).size();
    start();
  }

  void stop() {
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    if (process_) {
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
    }
    process_ = nullptr;
    if (input_) CloseHandle(input_);
    input_ = nullptr;
    if (reader_.joinable()) reader_.join();
  }

  void start() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, outWrite = nullptr, outRead = nullptr;
    CreatePipe(&inRead, &input_, &inherit, 0);
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = L"\"" + gHost.wstring() + L"\" " + pelloquin::widen(kAddress);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(gHost.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    reader_ = std::thread([this, outRead] {
      char buffer[256];
      DWORD read = 0;
      while (ReadFile(outRead, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        std::lock_guard lock(mutex_);
        output_.append(buffer, read);
      }
      CloseHandle(outRead);
    });
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  }

  // The host's window, once its icon is there (it is added as the window is made).
  HWND window() {
    TrayCall added = gTray->waitFor(pid_, 0, isAdd, kWaitMs);
    return added.owner;
  }
  TrayCall waitCall(const std::function<bool(const TrayCall&)>& matches, std::size_t skip = 0) {
    return gTray->waitFor(pid_, skip, matches, kWaitMs);
  }
  std::size_t callCount() { return gTray->calls(pid_).size(); }

  bool exited() { return WaitForSingleObject(process_, kWaitMs) == WAIT_OBJECT_0; }
  bool recorded(const std::string& line) {
    return pelloquin::test_support::waitFor(
        [&] { return readFile(record_).find(line + "\n") != std::string::npos; },
        std::chrono::milliseconds(kWaitMs));
  }
  bool printed(const std::string& text) {
    return pelloquin::test_support::waitFor(
        [&] {
          std::lock_guard lock(mutex_);
          return output_.find(text) != std::string::npos;
        },
        std::chrono::milliseconds(kWaitMs));
  }
  // Wine's trace of the taskbar's interface since this case began.
  bool traced(const std::string& text) {
    return pelloquin::test_support::waitFor(
        [&] { return readFile(gLog).find(text, logStart_) != std::string::npos; },
        std::chrono::milliseconds(kWaitMs));
  }

  fs::path work_, record_;
  std::size_t logStart_ = 0;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HANDLE input_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

TEST_F(DesktopGui, TheIconShowsEachGlanceAndLeavesWithTheWindow) {
  TrayCall added = waitCall(isAdd);
  ASSERT_EQ(added.message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(added.id, 1u);
  EXPECT_EQ(added.flags & (NIF_ICON | NIF_TIP | NIF_MESSAGE),
            UINT{NIF_ICON | NIF_TIP | NIF_MESSAGE});
  EXPECT_NE(added.callbackMessage, 0u);
  EXPECT_EQ(added.tip, L"Pelloquin");
  EXPECT_EQ(waitCall([](const TrayCall& c) { return c.message == NIM_SETVERSION; }).message,
            static_cast<DWORD>(NIM_SETVERSION));
  const std::vector<std::uint32_t> plain = added.colour;

  struct Case {
    std::string command;
    std::wstring tip;
    int percent;  // -1: Pelloquin's plain icon
    pelloquin::DesktopLevel level;
  };
  const std::string longTip(200, 'x');
  const Case cases[] = {
      {"glance 15 normal 0.85 Codex 15% left \u00b7 resets in 1h 20m",
       L"Codex 15% left \u00b7 resets in 1h 20m", 15, pelloquin::DesktopLevel::Normal},
      {"glance 0 reached 1 Codex 0% left", L"Codex 0% left", 0, pelloquin::DesktopLevel::Reached},
      {"glance 100 normal 0 " + longTip, std::wstring(126, L'x') + L"\u2026", 100,
       pelloquin::DesktopLevel::Normal},
      {"glance - normal 0", L"Pelloquin", -1, pelloquin::DesktopLevel::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::size_t before = callCount();
    send(c.command);
    TrayCall shown =
        waitCall([](const TrayCall& call) { return call.message == NIM_MODIFY; }, before);
    ASSERT_EQ(shown.message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(shown.tip, c.tip);
    ASSERT_EQ(shown.width, 16u);
    ASSERT_EQ(shown.bpp, 32u);
    if (c.percent < 0) {
      EXPECT_EQ(shown.colour, plain);
    } else {
      EXPECT_EQ(shown.colour, pelloquin::drawGlanceIcon(16, c.percent, c.level).pixels);
    }
  }

  const std::size_t before = callCount();
  PostMessageW(added.owner, WM_CLOSE, 0, 0);
  TrayCall removed =
      waitCall([](const TrayCall& call) { return call.message == NIM_DELETE; }, before);
  EXPECT_EQ(removed.message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(removed.id, 1u);
  EXPECT_TRUE(exited());
}

TEST_F(DesktopGui, AFailingWindowTakesItsIconAwayBeforeItsErrorBoxShows) {
  restart(L"navigate");
  TrayCall added = waitCall(isAdd);
  ASSERT_EQ(added.message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(waitCall([](const TrayCall& c) { return c.message == NIM_DELETE; }).message,
            static_cast<DWORD>(NIM_DELETE));
  // The box comes after openWindow has returned, and holds the host until it
  // is dismissed.
  HWND box = nullptr;
  ASSERT_TRUE(pelloquin::test_support::waitFor(
      [&] { return (box = FindWindowW(L"#32770", L"Pelloquin")) != nullptr; },
      std::chrono::milliseconds(kWaitMs)));
  EXPECT_EQ(WaitForSingleObject(process_, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(exited());
}

TEST_F(DesktopGui, AClickRestoresTheWindowAndTheMenuRefreshesAndQuits) {
  TrayCall added = waitCall(isAdd);
  ASSERT_TRUE(added.owner);
  // The version comes right after the icon: the click below speaks it.
  waitCall([](const TrayCall& c) { return c.message == NIM_SETVERSION; });
  for (UINT event : {UINT{NIN_SELECT}, UINT{NIN_KEYSELECT}}) {
    SCOPED_TRACE(event);
    ShowWindow(added.owner, SW_MINIMIZE);
    ASSERT_TRUE(pelloquin::test_support::waitFor([&] { return IsIconic(added.owner) != FALSE; },
                                                 std::chrono::milliseconds(kWaitMs)));
    PostMessageW(added.owner, added.callbackMessage, 0, MAKELPARAM(event, 1));
    EXPECT_TRUE(pelloquin::test_support::waitFor(
        [&] { return !IsIconic(added.owner) && IsWindowVisible(added.owner); },
        std::chrono::milliseconds(kWaitMs)));
  }

  PostMessageW(added.owner, WM_COMMAND, kRefreshCommand, 0);
  EXPECT_TRUE(printed("refresh\n"));
  const std::size_t before = callCount();
  PostMessageW(added.owner, WM_COMMAND, kQuitCommand, 0);
  EXPECT_EQ(waitCall([](const TrayCall& c) { return c.message == NIM_DELETE; }, before).message,
            static_cast<DWORD>(NIM_DELETE));
  EXPECT_TRUE(exited());
}

TEST_F(DesktopGui, AnExplorerRestartAddsTheIconAgainWithTheLastGlance) {
  HWND owner = window();
  ASSERT_TRUE(owner);
  std::size_t before = callCount();
  send("glance 42 normal 0.58 Claude Code 42% left");
  ASSERT_EQ(
      waitCall([](const TrayCall& c) { return c.tip == L"Claude Code 42% left"; }, before).message,
      static_cast<DWORD>(NIM_MODIFY));
  before = callCount();
  PostMessageW(owner, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  TrayCall again = waitCall(isAdd, before);
  ASSERT_EQ(again.message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(again.tip, L"Claude Code 42% left");
  EXPECT_EQ(again.colour,
            pelloquin::drawGlanceIcon(16, 42, pelloquin::DesktopLevel::Normal).pixels);
}

TEST_F(DesktopGui, NotificationsComeOneAtATimeAndAClickOpensTheirTool) {
  TrayCall added = waitCall(isAdd);
  const HWND owner = added.owner;
  ASSERT_TRUE(owner);
  ASSERT_TRUE(recorded("completed ok"));
  const std::size_t before = callCount();
  send("notice reached codex Codex|5-hour limit reached, resets in 2d 4h");
  send("notice low claude Claude Code|Weekly limit running low: 18% left, resets in 2d 4h");

  TrayCall first = waitCall(isBalloon, before);
  ASSERT_EQ(first.message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(first.infoTitle, L"Codex");
  EXPECT_EQ(first.info, L"5-hour limit reached, resets in 2d 4h");
  EXPECT_EQ(first.infoFlags, DWORD{NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME});
  // Once the window has answered a message after the first, and the tray
  // stand-in after that, any second balloon sent with it would be here.
  SendMessageW(owner, WM_NULL, 0, 0);
  SendMessageW(FindWindowW(L"Shell_TrayWnd", nullptr), WM_NULL, 0, 0);
  std::size_t balloons = 0;
  for (const TrayCall& call : gTray->calls(pid_)) balloons += isBalloon(call);
  EXPECT_EQ(balloons, 1u);

  // Clicking it opens the window on Codex; the next one follows.
  PostMessageW(owner, added.callbackMessage, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
  EXPECT_TRUE(recorded("web message {\"tool\":\"codex\"}")) << readFile(record_);
  TrayCall second = waitCall(isBalloon, before + 1);
  EXPECT_EQ(second.infoTitle, L"Claude Code");
  EXPECT_EQ(second.info, L"Weekly limit running low: 18% left, resets in 2d 4h");
}

TEST_F(DesktopGui, TheTaskbarButtonShowsTheUsedShareAndMarksLowAndReached) {
  // Wine traces the first progress call of each kind in a process, and every
  // overlay: one host for each case.
  struct Case {
    std::string glance;
    std::string value;  // Wine prints the figures in hexadecimal; empty: no value set
    int state;          // TBPF_NOPROGRESS 0, NORMAL 2, ERROR 4, PAUSED 8
    std::string overlay;
  };
  const Case cases[] = {
      {"glance 70 normal 0.3 Codex 70% left", "ullCompleted 1e, ullTotal 64", 2, "(null)"},
      {"glance 18 low 0.82 Codex 18% left", "ullCompleted 52, ullTotal 64", 8, "L\"Running low\""},
      {"glance 0 reached 1 Codex 0% left", "ullCompleted 64, ullTotal 64", 4, "L\"Limit reached\""},
      {"glance - normal 0", "", 0, "(null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glance);
    if (&c != &cases[0]) restart();
    HWND owner = window();
    ASSERT_TRUE(owner);
    char printed[40];
    std::snprintf(printed, sizeof printed, "hwnd %016llX, ",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(owner)));
    const std::string button = printed;
    // A glance before the button exists waits for it.
    const std::size_t before = callCount();
    send(c.glance);
    waitCall([](const TrayCall& call) { return call.message == NIM_MODIFY; }, before);
    PostMessageW(owner, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    EXPECT_TRUE(traced(button + std::string("flags ") + std::to_string(c.state) + " stub"));
    if (!c.value.empty()) {
      EXPECT_TRUE(traced(button + c.value));
    }
    EXPECT_TRUE(traced(button + "hIcon") && traced("pszDescription " + c.overlay + " stub"));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 3) {
    std::fputs("usage: desktop_gui_tests DESKTOP_HOST STDERR_LOG\n", stderr);
    return 2;
  }
  gHost = pelloquin::test_support::windowsPath(argv[1]);
  gLog = pelloquin::test_support::windowsPath(argv[2]);
  TrayStandIn tray;
  gTray = &tray;
  return RUN_ALL_TESTS();
}
