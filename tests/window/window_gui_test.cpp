// The real window code under Wine, driven through window_host.exe against our
// test double of the WebView2 runtime: each case plays a scenario, reads the
// error box with msgbox_driver.exe and checks what the double recorded.
// Usage: window_gui_tests WINDOW_HOST MSGBOX_DRIVER PELLOQUIN_EXE (Unix or
// Windows paths).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/wine_path.h"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::Not;

// wmain fills these from the command line before the first test runs, and the tests only read
// them.
fs::path gHost;
fs::path gDriver;
fs::path gProgram;
// The test double as a fixed-version runtime folder, built beside the host.
fs::path gRuntimeFolder;
// The path of the library below a runtime folder. InstalledRuntime::kLibrary spells the same path,
// so the two have to change together.
const fs::path kRuntimeLibrary = fs::path(L"EBWebView") / L"x64" / L"EmbeddedBrowserWebView.dll";

// Forty-three characters from letters, digits, '-' and '_', the same form that the test of the
// real program demands of a generated key.
const std::string kKey = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";
// Many event scripts below write out this host and port by hand. A change of the port here has to
// be made in those scripts and their expected lines as well.
const std::string kAddress = "http://127.0.0.1:49152/#" + kKey;

// The box's text is compared with these constants as a whole, so a reworded message in the program
// fails its tests until the wording here follows.
const std::string kRuntimeRequired =
    "Microsoft Edge WebView2 Runtime is required for the native window. Install it from Microsoft, "
    "then "
    "reopen Pelloquin";
const std::string kRestrict =
    "Pelloquin couldn't restrict the renderer to this app. Update Microsoft Edge WebView2 Runtime "
    "and try again.";
const std::string kAttach = "Pelloquin couldn't attach its local dashboard to the window.";
const std::string kLoopback =
    "Pelloquin couldn't load its local dashboard. Check whether local loopback connections are "
    "allowed.";
const std::string kRendererStopped = "Pelloquin's renderer stopped. Reopen the app to continue.";

// `code` is the failure as the box prints it: 0x and eight hexadecimal digits, with lower-case
// letters as in 0x8007000e. This text belongs to failures before there is an environment;
// rendererDidNotStart() covers those of the controller.
std::string browserDidNotStart(const std::string& code) {
  return "The embedded browser didn\u2019t start: Microsoft Edge WebView2 Runtime reported " +
         code +
         ". Reopen Pelloquin, and if this happens again, repair the runtime in Windows Settings "
         "under Apps.";
}

std::string rendererDidNotStart(const std::string& code) {
  return "Microsoft Edge WebView2 Runtime could not start the renderer (" + code +
         "). Reopen Pelloquin, and if this happens again, repair the runtime in Windows Settings "
         "under Apps.";
}

// The first call measures and the second converts. The length is passed explicitly, so no
// terminator is counted. For empty text the measuring call returns 0 and the result is an empty
// string, which setVariable() still treats as a value.
std::wstring wide(const std::string& text) {
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The way back, also in UTF-8. Paths go through it before they are compared with the double's
// record or with the text of the box, both of which are handled as bytes.
std::string narrow(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// Owns one Windows handle and closes it at the end of its life. The declared move operations rule
// out copies, so no handle is closed by two owners.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  // The source is left with nullptr, which its destructor passes over.
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  // The swap hands the old handle to `other`, which closes it when it dies. For a temporary, as in
  // `writer = Handle()`, that is the end of the statement; watchForBox() depends on it happening
  // there.
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  // Windows functions report failure by either value, depending on the function, and neither may
  // be closed.
  ~Handle() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Starts a program without waiting for it and returns its process handle. A failed start is
// recorded as a test failure and gives an empty Handle, so callers that go on need to look at
// get(). The child takes a copy of this process's environment at this moment, which is how
// launch() passes a scenario on.
Handle start(const fs::path& program, const std::wstring& arguments, HANDLE output = nullptr) {
  // The program's path is quoted here, whereas `arguments` goes in unchanged: a caller quotes what
  // may contain spaces. The string can't be const, as CreateProcessW may write to the buffer it
  // gets.
  std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output) {
    // The flag replaces all three standard handles at once, so error and input have to be filled
    // in as well. The handles reach the child only by inheritance, which the CreateProcessW call
    // switches on just when `output` is given.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, 0,
                      nullptr, nullptr, &startup, &info)) {
    ADD_FAILURE() << "could not start " << program.string();
    return Handle();
  }
  // The process handle alone is enough for waiting and for the exit code; the thread's would
  // otherwise stay open.
  CloseHandle(info.hThread);
  return Handle(info.hProcess);
}

// The variables a scenario sets; every other variable of the double is unset.
struct Scenario {
  // launch() passes on only the keys it lists. A new key has to be added there too, or the
  // scenario sets it without any effect.
  std::map<std::string, std::string> double_;   // PELLOQUIN_DOUBLE_<key>
  // The same holds here: launch() has its own list of six names.
  std::map<std::string, std::string> webview2;  // WEBVIEW2_<key>, the loader's overrides
  // Becomes the host's first argument, in quotes. With `realProgram` it is unused, since that
  // program makes its own address.
  std::string address = kAddress;
  // One word for the host after the address, such as "multithreaded" or "class-taken". It goes in
  // without quotes and an empty one adds nothing.
  std::wstring preparation;
  fs::path host;             // window_host.exe unless given
  bool realProgram = false;  // `host` is Pelloquin.exe itself: window mode, no arguments
  std::optional<std::wstring>
      localAppData;  // unset entirely when empty-optional and `removeAppData`
  // Takes precedence over `localAppData`, whatever that holds.
  bool removeAppData = false;
  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names the double's runtime folder,
  // unless the scenario names a folder of its own or turns this off.
  bool fixedRuntime = true;
};

// When the host couldn't be started, run() returns this with no box and an empty record, so a test
// that only expects no box would not notice by that field; start() has reported the failure
// already.
struct Outcome {
  std::optional<std::string> box;  // the error box's text, when one was shown
  std::vector<std::string> record;
  fs::path appData;
};

// Gives each test a work folder and the steps to play a scenario: launch() sets the environment
// and starts the host, watchForBox() waits until it has ended, and readRecord() then fetches what
// the double wrote. run() does the three in that order; tests that need the window while it is
// still open call them one by one.
class WindowGui : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Named after the test without its fixture, so a name used in two fixtures would share a
    // folder. It is emptied first because a run that was broken off leaves its files behind.
    work_ = fs::path(temp) / (L"pelloquin-gui-" + wide(info->name()));
    fs::remove_all(work_);
    fs::create_directories(work_);
  }
  void TearDown() override {
    // With an error code remove_all doesn't throw, so a file that is still held can't fail a
    // finished test. What remains is removed by the next SetUp() of the same test.
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  // No value deletes the variable, while an empty text is passed on as an empty value. The
  // start-up tests need the two cases of LocalAppData apart.
  static void setVariable(const std::wstring& name, const std::optional<std::wstring>& value) {
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  }

  // Starts the host for a scenario without waiting for it.
  Handle launch(const Scenario& scenario, const fs::path& recordFile, const fs::path& appData) {
    // Goes through every key rather than just those in the scenario, so that a value from an
    // earlier launch, or from the shell that started the tests, is deleted instead of inherited.
    for (const char* key :
         {"FAIL", "WITHOUT", "START_CODES", "BEFORE_ENVIRONMENT", "BEFORE_CONTROLLER", "EVENTS"}) {
      auto it = scenario.double_.find(key);
      setVariable(L"PELLOQUIN_DOUBLE_" + wide(key),
                  it == scenario.double_.end() ? std::nullopt
                                               : std::optional<std::wstring>(wide(it->second)));
    }
    // Works on a copy, since the default folder may be added and the scenario is const.
    std::map<std::string, std::string> webview2 = scenario.webview2;
    if (scenario.fixedRuntime && !webview2.count("BROWSER_EXECUTABLE_FOLDER"))
      webview2["BROWSER_EXECUTABLE_FOLDER"] = narrow(gRuntimeFolder.wstring());
    for (const char* key :
         {"BROWSER_EXECUTABLE_FOLDER", "USER_DATA_FOLDER", "ADDITIONAL_BROWSER_ARGUMENTS",
          "RELEASE_CHANNEL_PREFERENCE", "CHANNEL_SEARCH_KIND", "RELEASE_CHANNELS"}) {
      auto it = webview2.find(key);
      setVariable(L"WEBVIEW2_" + wide(key), it == webview2.end()
                                                ? std::nullopt
                                                : std::optional<std::wstring>(wide(it->second)));
    }
    // Set again for each launch, so that two hosts running at once write to files of their own.
    setVariable(L"PELLOQUIN_DOUBLE_RECORD", recordFile.wstring());
    if (scenario.removeAppData) {
      setVariable(L"LocalAppData", std::nullopt);
    } else {
      setVariable(L"LocalAppData", scenario.localAppData.value_or(appData.wstring()));
    }
    std::wstring arguments =
        scenario.realProgram ? L"" : L"\"" + wide(scenario.address) + L"\" " + scenario.preparation;
    return start(scenario.host.empty() ? gHost : scenario.host, arguments);
  }

  // Binary mode keeps the bytes as written; a '\r' would stay on its line and break the exact
  // comparisons. A file that was never created gives an empty list, just like an empty one.
  static std::vector<std::string> readRecord(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Watches for the error box while the hosts run; returns its text, if any.
  std::optional<std::string> watchForBox(const std::vector<HANDLE>& hosts, DWORD timeoutMs) {
    // TRUE makes both ends of the pipe inheritable. The driver needs the write end; the read end
    // is taken out again below, before the driver starts.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    Handle reader(readEnd), writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The driver is told to look for the title "Pelloquin" and how long to do so. What it prints
    // about the box lands in the pipe.
    Handle driver = start(gDriver, L"Pelloquin " + std::to_wstring(timeoutMs), writeEnd);
    // Closes this process's copy of the write end. If it stayed open, the reading loop below would
    // never see the end of the pipe and would wait forever once the text was read.
    writer = Handle();

    // Waits for all hosts together, five seconds longer than the driver looks for a box. With
    // run()'s default of 10000 a window has 15 seconds to end before the test fails.
    DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(hosts.size()), hosts.data(), TRUE,
                                          timeoutMs + 5000);
    EXPECT_NE(waited, static_cast<DWORD>(WAIT_TIMEOUT)) << "the window did not close";
    for (HANDLE host : hosts) {
      // A window that didn't close is ended by force, so that it can't hold files or show its box
      // during the next scenario.
      if (WaitForSingleObject(host, 0) == WAIT_TIMEOUT) TerminateProcess(host, 1);
    }
    // A host ends only after its box was dismissed; a driver still waiting saw none.
    if (WaitForSingleObject(driver.get(), 300) == WAIT_TIMEOUT) TerminateProcess(driver.get(), 1);
    // TerminateProcess returns before the process is gone. Only after this wait is the exit code
    // final, and the driver's end of the pipe closed.
    WaitForSingleObject(driver.get(), INFINITE);
    // Starts as 1 and is also 1 for a driver ended above, so both count as "no box".
    DWORD code = 1;
    GetExitCodeProcess(driver.get(), &code);
    std::string text;
    char buffer[512];
    DWORD read = 0;
    // Reading begins after the driver has ended, so its output has to fit into the pipe's buffer.
    // Once the buffer is empty and no write end is left, ReadFile fails, and that ends the loop.
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
      text.append(buffer, read);
    // Whatever the driver printed counts as the box's text only if it ended with 0.
    if (code != 0) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  // Plays one scenario from start to end with a record file and an app data folder of its own. The
  // appData folder is filled in even if the scenario sets LocalAppData to something else.
  Outcome run(const Scenario& scenario, DWORD timeoutMs = 10000) {
    Outcome outcome;
    // The number keeps several runs within a test apart: the first gets record-1.txt and
    // appdata-1. No run sees browser data or lines from the one before it.
    const std::wstring tag = std::to_wstring(++runs_);
    fs::path recordFile = work_ / (L"record-" + tag + L".txt");
    outcome.appData = work_ / (L"appdata-" + tag);
    fs::create_directories(outcome.appData);
    Handle host = launch(scenario, recordFile, outcome.appData);
    if (!host.get()) return outcome;
    outcome.box = watchForBox({host.get()}, timeoutMs);
    // Has to come after watchForBox(), because the double adds lines until the host has ended.
    outcome.record = readRecord(recordFile);
    return outcome;
  }

  // Copies window_host.exe into a folder of its own.
  fs::path hostAlone() {
    // The folder holds nothing but the program, so a test decides what lies beside it. The file
    // keeps its name, by which the policies for a single program address it.
    fs::path folder = work_ / L"alone";
    fs::create_directories(folder);
    fs::copy_file(gHost, folder / gHost.filename(), fs::copy_options::overwrite_existing);
    return folder / gHost.filename();
  }

  fs::path work_;
  // Counts the runs of this test. The test of the real program, which doesn't go through run(),
  // counts it up by hand.
  int runs_ = 0;
};

// Puts the record on lines of its own for a failure message.
std::string describe(const std::vector<std::string>& record) {
  std::ostringstream out;
  for (const std::string& line : record) out << "\n  " << line;
  return out.str();
}

// `expected` appears in `record` in this order, other lines between allowed.
bool inOrder(const std::vector<std::string>& record, const std::vector<std::string>& expected) {
  // The index of the expected line to look for next. A record line moves it by one at most, so an
  // expected line that stands twice, such as "failed 2", has to be recorded twice. An empty
  // `expected` is found in any record.
  std::size_t at = 0;
  for (const std::string& line : record) {
    if (at < expected.size() && line == expected[at]) ++at;
  }
  return at == expected.size();
}

// Counts lines by their beginning. The space that ends prefixes such as "navigate " keeps longer
// words out, and refused calls are counted too, as their lines begin in the same way.
std::size_t countOf(const std::vector<std::string>& record, const std::string& prefix) {
  std::size_t count = 0;
  // Searching backwards from position 0 can match only at the very start of the line. The
  // comparison adds 0 or 1.
  for (const std::string& line : record) count += line.rfind(prefix, 0) == 0;
  return count;
}

// In the order in which the window has to set them. The tests also rely on the positions:
// "setting-7" refuses the last of these seven, and the refusal test uses the first two by index.
// Web messages are the one setting that is switched on.
const std::vector<std::string> kSettingsSwitchedOff = {
    "setting IsWebMessageEnabled 1",
    "setting AreDefaultScriptDialogsEnabled 0",
    "setting IsStatusBarEnabled 0",
    "setting AreDevToolsEnabled 0",
    "setting AreDefaultContextMenusEnabled 0",
    "setting AreHostObjectsAllowed 0",
    "setting IsBuiltInErrorPageEnabled 0",
};
// The six events without which the window gives up, again in order, so "event-1" and "event-6" are
// the ends of this list. The title's event is the seventh and is missing on purpose: a runtime may
// refuse it.
const std::vector<std::string> kEventsRegistered = {
    "add NavigationStarting",  "add FrameNavigationStarting", "add NewWindowRequested",
    "add PermissionRequested", "add NavigationCompleted",     "add ProcessFailed",
};

TEST_F(WindowGui, ShowsTheDashboardLockedToItsAddressAndClosesWithoutAnError) {
  Scenario scenario;
  // The script that the double plays once the page has been opened. Its second half checks what
  // must not matter after "completed:ok": the load watchdog "timer:1", the failed processes 2 to 9
  // and a later failed load leave the window open without a box.
  scenario.double_["EVENTS"] =
      "start:http://127.0.0.1:49152/#other;start:http://127.0.0.1:49152/;"
      "start:http://127.0.0.1:49152/api/tools;start:https://example.com/;start:http://"
      "@127.0.0.1:49152/;"
      "start:http://127.0.0.1:49153/;frame:http://127.0.0.1:49152/#k;frame:https://ads.example/;"
      "start-without-uri;popup;permission:1;permission:4;timer:2;completed:ok;timer:1;"
      "failed:2;failed:2;failed:3;failed:4;failed:5;failed:6;failed:7;failed:8;failed:9;"
      "completed:fail;measure;close";
  Outcome outcome = run(scenario);
  // The text after << is evaluated only when the check fails, which here means that there is a
  // box. That makes the dereference valid, here and in the same pattern below.
  EXPECT_FALSE(outcome.box) << *outcome.box;

  // The program puts its browser data into Pelloquin\WebView2 below LocalAppData, and has to
  // create both folders, since run() makes only the outer one.
  const std::string dataFolder = narrow((outcome.appData / L"Pelloquin" / L"WebView2").wstring());
  EXPECT_TRUE(fs::is_directory(outcome.appData / L"Pelloquin" / L"WebView2"));
  // The second number after "installed runtime" is 1 for a runtime folder named by the
  // environment, as here, and 0 for a registered one, as the InstalledRuntime tests expect.
  std::vector<std::string> expected = {
      "options: target version 100.0.1185.39, language (null)",
      "installed runtime 1 1, user data " + dataFolder + ", arguments --no-first-run",
      "create controller, parent is the window: yes",
      "environment kept",
      "background 255 7 7 9",
      "external drop 0",
  };
  expected.insert(expected.end(), kSettingsSwitchedOff.begin(), kSettingsSwitchedOff.end());
  expected.push_back("setting AreBrowserAcceleratorKeysEnabled 0");
  expected.insert(expected.end(), kEventsRegistered.begin(), kEventsRegistered.end());
  // The line for "navigate" is a placeholder, because the full address is a std::string and this
  // list holds literals.
  for (const char* line : {"visible 1",
                           "navigate " /* address below */,
                           "controller kept",
                           "start http://127.0.0.1:49152/#other -> allowed",
                           "start http://127.0.0.1:49152/ -> allowed",
                           "start http://127.0.0.1:49152/api/tools -> cancelled",
                           "start https://example.com/ -> cancelled",
                           "start http://@127.0.0.1:49152/ -> cancelled",
                           "start http://127.0.0.1:49153/ -> cancelled",
                           "frame http://127.0.0.1:49152/#k -> allowed",
                           "frame https://ads.example/ -> cancelled",
                           "start-without-uri  -> cancelled",
                           "popup -> handled",
                           "permission 1 -> state 2",
                           "permission 4 -> state 2",
                           "completed ok",
                           "failed 2",
                           "failed 2",
                           "failed 9",
                           "completed fail",
                           "step close",
                           "controller close",
                           "controller released",
                           "view released",
                           "environment released"}) {
    expected.push_back(line);
  }
  // The list above has 25 lines and "navigate" is its second, so it stands 24 from the end. A line
  // added or removed behind it changes this number; one added before it doesn't.
  expected[expected.size() - 24] = "navigate " + kAddress;
  EXPECT_TRUE(inOrder(outcome.record, expected)) << describe(outcome.record);
  // A cancelled start, a frame or a popup must not make the window open an address by itself.
  EXPECT_EQ(countOf(outcome.record, "navigate "), 1u);
  // Xvfb's screen is 1920 x 1080 with no taskbar, at 96 DPI.
  EXPECT_THAT(outcome.record, Contains("window 495 162 930 755"));
  // The place checked above is (1920 - 930) / 2 = 495 and (1080 - 755) / 2 = 162, both rounded
  // down. The browser's own size depends on the window's frame, so only the form and the origin 0
  // 0 are checked.
  EXPECT_THAT(outcome.record, Contains(testing::MatchesRegex("bounds 0 0 \\d+ \\d+")));
  EXPECT_THAT(outcome.record, Not(Contains(testing::HasSubstr("without a view"))));
}

// Each row causes one failure, either by a call that the double refuses (`fail`) or by an event it
// sends later (`events`). The rows ending in "-null" show code 0x00000000: a missing object has to
// count as a failure even though no error code came with it.
TEST_F(WindowGui, ShowsTheTextOfEachBrowserFailureInTheErrorBox) {
  struct Case {
    std::string fail, events, text;
  } cases[] = {
      {"create", "", browserDidNotStart("0x80004005")},
      {"environment", "", browserDidNotStart("0x80004004")},
      {"environment-null", "", browserDidNotStart("0x00000000")},
      {"controller-create", "", rendererDidNotStart("0x80070005")},
      {"controller", "", rendererDidNotStart("0x8007000e")},
      {"controller-null", "", rendererDidNotStart("0x00000000")},
      {"view", "", kAttach},
      {"view-null", "", kAttach},
      {"settings", "", kRestrict},
      {"setting-1", "", kRestrict},
      {"setting-7", "", kRestrict},
      {"event-1", "", kRestrict},
      {"event-6", "", kRestrict},
      {"navigate", "", "Pelloquin couldn't open its local dashboard."},
      {"", "completed:fail", kLoopback},
      {"", "completed:error", kLoopback},
      {"", "failed:none", kRendererStopped},
      {"", "failed:unreadable", kRendererStopped},
      {"", "completed:fail+failed:1", kLoopback},  // two failures in one turn: the first wins
      {"", "failed:2+completed:fail", kLoopback},  // a busy renderer is no failure
      {"", "timer:1",
       "Pelloquin's window did not finish loading. Close any other copies and try again."},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    // Left out when empty, so that the variable is deleted rather than passed on without a value.
    if (!c.fail.empty()) scenario.double_["FAIL"] = c.fail;
    scenario.double_["EVENTS"] = c.events;
    Outcome outcome = run(scenario);
    // An ASSERT, because the next check dereferences the box. It ends the whole test, so the rows
    // after a missing box aren't played.
    ASSERT_TRUE(outcome.box) << "no error box for " << c.fail << c.events
                             << describe(outcome.record);
    EXPECT_EQ(*outcome.box, c.text) << c.fail << c.events;
  }
}

// Recovery as Microsoft advises for each kind of failed process. The
// recoveries' clock is the one the double sets ("clock:MS").
TEST_F(WindowGui, RecoversFromEachKindOfProcessFailureOnTheSameWindow) {
  // The rows on unresponsiveness enclose the rule. Reports at 0, 14, 28 and 30 s have gaps of at
  // most 14 s and count as one spell, which brings a reload at 30 s. In the other row the gap from
  // 4 to 31 s starts a new spell, just 2 s old at 33 s, so nothing is reloaded.
  struct Case {
    const char* how;
    std::string events;
    // `reloads` counts repairs inside the same browser. `starts` counts browsers, the first one
    // included, so a replaced browser gives 2.
    std::size_t reloads, starts;
  } cases[] = {
      {"renderer exited", "completed:ok;failed:1;close", 1, 1},
      {"renderer exited before the first load", "failed:1;completed:ok;close", 1, 1},
      // The runtime draws no error page: a reload that fails is made again.
      {"a reload that fails", "completed:ok;failed:1;completed:fail;completed:ok;close", 2, 1},
      {"a reload that fails before the first load", "failed:1;completed:error;completed:ok;close",
       2, 1},
      {"a fourth exit ten minutes after the first",
       "completed:ok;failed:1;failed:1;failed:1;clock:600000+failed:1;close", 4, 1},
      {"renderer reported unresponsive for 30 s",
       "completed:ok;clock:0+failed:2;clock:14000+failed:2;clock:28000+failed:2;"
       "clock:30000+failed:2;close",
       1, 1},
      {"reports at 3, 4 and 31 s: it answered in between",
       "completed:ok;clock:3000+failed:2;clock:4000+failed:2;clock:31000+failed:2;"
       "clock:33000+failed:2;close",
       0, 1},
      {"browser exited", "completed:ok;failed:0|completed:ok;close", 0, 2},
      // The old browser's later reports change nothing: one replacement.
      {"browser exited, its renderer too",
       "completed:ok;failed:0+failed:1+failed:0|completed:ok;close", 0, 2},
  };
  // The row with the fourth exit has three recoveries at the start of the clock and one at 600000
  // ms. It is granted only because the earlier ones have expired by then; without the jump in time
  // the window gives up, as GivesUpAfterThreeRecoveries shows.
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.double_["EVENTS"] = c.events;
    Outcome outcome = run(scenario);
    EXPECT_FALSE(outcome.box) << c.how << ": " << *outcome.box;
    EXPECT_EQ(countOf(outcome.record, "reload"), c.reloads) << c.how << describe(outcome.record);
    EXPECT_EQ(countOf(outcome.record, "library "), c.starts) << c.how << describe(outcome.record);
    // Together with the next check this says that each browser was sent to the dashboard once and
    // to no other address. A reload must not show up as a navigation.
    EXPECT_EQ(countOf(outcome.record, "navigate "), c.starts) << c.how;
    EXPECT_EQ(countOf(outcome.record, "navigate " + kAddress), c.starts) << c.how;
    EXPECT_THAT(outcome.record, Contains("controller close")) << c.how;
    EXPECT_THAT(outcome.record, Not(Contains(testing::HasSubstr("without a clock")))) << c.how;
  }

  // The replaced browser: the old one is closed and released before a new
  // environment and controller start on the same window, locked as before.
  Scenario browserExits;
  // In these scripts the part behind '|' is played by the browser that replaces the first one. The
  // row above counted the starts; this run looks at the order of the steps.
  browserExits.double_["EVENTS"] = "completed:ok;failed:0|completed:ok;close";
  Outcome replaced = run(browserExits);
  // The four release lines have to come before the next "create controller". A new browser that
  // started while the old one was still held would leave that line missing from the rest of the
  // record.
  std::vector<std::string> expected = {"navigate " + kAddress, "failed 0",
                                       "controller close",     "controller released",
                                       "view released",        "environment released"};
  for (const char* line : {"create controller, parent is the window: yes", "environment kept"})
    expected.push_back(line);
  // The new view starts without any restriction, so the settings and events have to be applied
  // again before it gets the address.
  expected.insert(expected.end(), kSettingsSwitchedOff.begin(), kSettingsSwitchedOff.end());
  expected.insert(expected.end(), kEventsRegistered.begin(), kEventsRegistered.end());
  expected.push_back("navigate " + kAddress);
  expected.push_back("completed ok");
  expected.push_back("controller close");
  EXPECT_TRUE(inOrder(replaced.record, expected)) << describe(replaced.record);

  // A replaced browser that never loads meets the load watchdog again.
  Scenario neverLoadsAgain;
  // "completed:ok" ended the watchdog for the first browser. The second never completes its load,
  // so "timer:1" has to find a watchdog that was set anew.
  neverLoadsAgain.double_["EVENTS"] = "completed:ok;failed:0|timer:1";
  // Comparing an optional with a text is also false when it is empty, so this covers a missing box
  // as well as a wrong text.
  EXPECT_EQ(run(neverLoadsAgain).box,
            "Pelloquin's window did not finish loading. Close any other copies and try again.");

  // A new browser that fails to start, at once or in its completion, says
  // why, as the first one would.
  struct Restart {
    // One result for each start, separated by commas. The 0 lets the first browser come up, and
    // the second entry fails its replacement; the one with '!' fails at once, the other in the
    // completion.
    const char* codes;
    bool namesTheFolder;
    std::string text;
  } restarts[] = {
      {"0,!80070005", true, ""},
      {"0,80004004", false, browserDidNotStart("0x80004004")},
  };
  for (const Restart& restart : restarts) {
    Scenario fails;
    fails.double_["EVENTS"] = "completed:ok;failed:0";
    fails.double_["START_CODES"] = restart.codes;
    Outcome outcome = run(fails);
    const std::string folder = narrow((outcome.appData / L"Pelloquin" / L"WebView2").wstring());
    // The text that names the folder can be put together only here, after the run, because run()
    // chooses the app data folder.
    EXPECT_EQ(outcome.box, restart.namesTheFolder
                               ? "Pelloquin can\u2019t write to its browser data folder " + folder +
                                     ". Make sure your account may write to that folder, then "
                                     "reopen Pelloquin."
                               : restart.text)
        << restart.codes << describe(outcome.record);
    // The first start and its replacement. A replacement that fails isn't tried a third time.
    EXPECT_EQ(countOf(outcome.record, "library "), 2u) << restart.codes;
  }
}

// The double writes a "caption" line when the script asks for one. Cutting off the eight
// characters of "caption " leaves the window's title at that step.
std::vector<std::string> captions(const std::vector<std::string>& record) {
  std::vector<std::string> found;
  for (const std::string& line : record)
    if (line.rfind("caption ", 0) == 0) found.push_back(line.substr(8));
  return found;
}

// The window's title follows the dashboard's document title, and only a
// dashboard document that loaded: not the first blank page, not the empty
// document of a load that failed (whose title may be its address, key and
// all), and a cancelled link or a frame changes nothing.
TEST_F(WindowGui, CarriesTheTitleOfTheDashboardAndOfNoOtherDocument) {
  // Two titles that differ, so that a check can tell a title that was taken over from one that
  // merely stayed.
  const std::string glance = "58% \u00b7 Claude Code \u00b7 Pelloquin";
  const std::string later = "61% \u00b7 Claude Code \u00b7 Pelloquin";
  // The first row, up to its sixth caption: "Elsewhere" is ignored before a dashboard has loaded,
  // then the page's own title holds, then `glance`. The cancelled link and its failed load leave
  // `glance` standing, a frame doesn't stop `later` from being taken, and an empty title brings
  // back "Pelloquin".
  struct Case {
    const char* how;
    std::map<std::string, std::string> double_;
    // The rest of that row: a missing or unreadable title gives "Pelloquin". While a new load is
    // under way the old `glance` stays, although the document already has a title containing the
    // key; when the load fails the caption is "Pelloquin". The next document's title `later` is
    // held back until "completed:ok" and then appears without being sent again.
    std::vector<std::string> captions;
  } cases[] = {
      {"the dashboard and its reloads",
       {{"EVENTS", "title:Elsewhere;caption;start:" + kAddress + ";title:Pelloquin;completed:ok;" +
                       "caption;title:" + glance + ";caption;" +
                       "start:https://example.com/;completed:fail;caption;" +
                       "frame:http://127.0.0.1:49152/;title:" + later + ";caption;" +
                       "title:;caption;title:" + glance + ";title-missing;caption;" +
                       "title:" + glance + ";title-unreadable;caption;title:" + glance + ";" +
                       "start:http://127.0.0.1:49152/;title:127.0.0.1:49152/#" + kKey +
                       ";caption;" + "completed:fail;caption;" +
                       "start:http://127.0.0.1:49152/;title:" + later + ";caption;completed:ok;" +
                       "caption;close"}},
       {"Pelloquin", "Pelloquin", glance, glance, later, "Pelloquin", "Pelloquin", "Pelloquin",
        glance, "Pelloquin", "Pelloquin", later}},
      {"a browser replaced after its process exited",
       {{"EVENTS", "start:" + kAddress + ";title:" + glance + ";completed:ok;caption;failed:0|" +
                       "caption;title:" + later + ";caption;start:" + kAddress +
                       ";completed:ok;caption;close"}},
       {glance, "Pelloquin", "Pelloquin", later}},
      {"a runtime that refuses the title's event",
       {{"FAIL", "event-7"},
        {"EVENTS",
         "start:" + kAddress + ";title:Pelloquin;completed:ok;title:" + glance + ";caption;close"}},
       {"Pelloquin"}},
  };
  // The second row carries the same rule over to a replaced browser: the caption falls back at
  // once and `later` waits for the new load. In the third the title's event is refused, and the
  // window opens all the same with its fixed caption.
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.double_ = c.double_;
    Outcome outcome = run(scenario);
    EXPECT_FALSE(outcome.box) << c.how << ": " << *outcome.box;
    EXPECT_EQ(captions(outcome.record), c.captions) << c.how << describe(outcome.record);
  }
}

// Three recoveries are granted, whatever their kind, and the failure after them ends in the box.
// The mixed row uses a reload, a replacement and a reload for 30 s without an answer, which makes
// two reloads and two starts; the exit that follows is the fourth failure.
TEST_F(WindowGui, GivesUpAfterThreeRecoveries) {
  struct Case {
    const char* how;
    std::string events;
    // Four browser exits give four starts: the first browser and three replacements. In the row
    // where the reload keeps failing, each failed load uses up one recovery, as an exit would.
    std::size_t reloads, starts;
    std::string fail;
  } cases[] = {
      {"renderer exits four times", "completed:ok;failed:1;failed:1;failed:1;failed:1", 3, 1},
      {"browser exits four times",
       "completed:ok;failed:0|completed:ok;failed:0|completed:ok;failed:0|completed:ok;failed:0", 0,
       4},
      {"mixed kinds",
       "completed:ok;failed:1;failed:0|completed:ok;clock:0+failed:2;clock:10000+failed:2;"
       "clock:20000+failed:2;clock:30000+failed:2;failed:1",
       2, 2},
      {"a reload that keeps failing",
       "completed:ok;failed:1;completed:fail;completed:fail;completed:fail", 3, 1},
      {"a reload refused by the runtime", "completed:ok;failed:1", 1, 1, "reload"},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.double_["EVENTS"] = c.events;
    // Set in the last row alone. There the reload is refused, which ends in the box after a single
    // attempt although two recoveries are left.
    if (!c.fail.empty()) scenario.double_["FAIL"] = c.fail;
    Outcome outcome = run(scenario);
    // The text is the same for every row, also where the browser process exited and not its
    // renderer.
    EXPECT_EQ(outcome.box, kRendererStopped) << c.how << describe(outcome.record);
    EXPECT_EQ(countOf(outcome.record, "reload"), c.reloads) << c.how << describe(outcome.record);
    EXPECT_EQ(countOf(outcome.record, "library "), c.starts) << c.how << describe(outcome.record);
  }
}

// The address carries the session key: the controller is asked for an
// InPrivate browser, which writes no history. Where the runtime refuses it,
// the closing window has the browser clear its data first; a runtime too old
// for either still shows the dashboard.
TEST_F(WindowGui, AsksForAnInPrivateBrowserOrClearsTheBrowsingDataOnClosing) {
  // `options` is the one line that tells how the controller was asked for, and `clears` whether
  // the data has to be cleared on closing. The two exclude each other: an InPrivate browser leaves
  // nothing to clear.
  struct Case {
    const char* how;
    std::map<std::string, std::string> double_;
    const char* options;
    bool clears;
  } cases[] = {
      {"controller options offered", {}, "controller options: in private 1", false},
      {"InPrivate refused", {{"FAIL", "in-private"}}, "controller options: none", true},
      {"no controller options", {{"WITHOUT", "environment10"}}, "controller options: none", true},
      {"an older runtime",
       {{"WITHOUT", "environment10,view13"}},
       "controller options: none",
       false},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.double_ = c.double_;
    // The rows only say what the runtime refuses or lacks; the script is the same for all of them.
    scenario.double_["EVENTS"] = "completed:ok;close";
    Outcome outcome = run(scenario);
    EXPECT_FALSE(outcome.box) << c.how << ": " << *outcome.box;
    EXPECT_TRUE(inOrder(outcome.record, {c.options, "create controller, parent is the window: yes",
                                         "navigate " + kAddress, "completed ok"}))
        << c.how << describe(outcome.record);
    // One line means one request. A refused InPrivate mode must lead to a controller without
    // options, not to a second one.
    EXPECT_EQ(countOf(outcome.record, "controller options: "), 1u) << c.how;
    if (c.clears) {
      // The clearing has to be finished before the controller closes, because the browser that
      // does the work goes away with it.
      EXPECT_TRUE(inOrder(outcome.record, {"step close", "clear browsing data: all",
                                           "browsing data cleared", "controller close"}))
          << c.how << describe(outcome.record);
    } else {
      EXPECT_EQ(countOf(outcome.record, "clear browsing data"), 0u) << c.how;
    }
  }

  // A browser that never answers does not keep the window: it closes after
  // its wait (the double's "timer:3"), and a failure still reaches the box.
  Scenario neverClears;
  neverClears.double_["FAIL"] = "clear-never";
  // Without this interface the window can't ask for InPrivate, which leads it to the clearing that
  // the double then never completes.
  neverClears.double_["WITHOUT"] = "environment10";
  struct Ending {
    const char* events;
    std::optional<std::string> box;
  } endings[] = {{"completed:ok;close;timer:3", std::nullopt},
                 {"completed:ok;failed:none;timer:3", kRendererStopped}};
  // The wait has to end in the same way whether the user closed the window or a failure did. In
  // the second case the box must still appear after it, so the failure has to outlast the wait.
  for (const Ending& ending : endings) {
    const char* events = ending.events;
    neverClears.double_["EVENTS"] = events;
    Outcome outcome = run(neverClears);
    EXPECT_EQ(outcome.box, ending.box) << events;
    EXPECT_TRUE(
        inOrder(outcome.record, {"clear browsing data: all", "step timer:3", "controller close"}))
        << events << describe(outcome.record);
    // Confirms that the timer ended the wait and not a late answer.
    EXPECT_EQ(countOf(outcome.record, "browsing data cleared"), 0u) << events;
  }
}

// A view that couldn't be restricted completely must not get the address, which carries the key.
// Each row has the third call refused and counts how far the window went.
TEST_F(WindowGui, StopsLockingTheViewAtTheFirstRefusalAndNeverNavigates) {
  struct Case {
    const char* fail;
    std::vector<std::string> inOrder;
    // Refused calls are included. In the first row that makes three settings and no event; in the
    // second, all seven settings, the accelerator keys and three events.
    std::size_t settings, events;
  } cases[] = {
      {"setting-3",
       {kSettingsSwitchedOff[0], kSettingsSwitchedOff[1], "setting IsStatusBarEnabled refused"},
       3,
       0},
      {"event-3",
       {kEventsRegistered[0], kEventsRegistered[1], "add NewWindowRequested refused"},
       kSettingsSwitchedOff.size() + 1,  // and the accelerator keys
       3},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.double_["FAIL"] = c.fail;
    Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.box, kRestrict) << c.fail;
    EXPECT_TRUE(inOrder(outcome.record, c.inOrder)) << c.fail << describe(outcome.record);
    EXPECT_EQ(countOf(outcome.record, "setting "), c.settings) << c.fail;
    EXPECT_EQ(countOf(outcome.record, "add "), c.events) << c.fail;
    // Neither opened nor shown: the browser was still hidden when the window gave up.
    EXPECT_EQ(countOf(outcome.record, "navigate "), 0u) << c.fail;
    EXPECT_EQ(countOf(outcome.record, "visible "), 0u) << c.fail;
  }
}

// These failures come before the runtime is asked for, so the double stays unused and the host's
// arguments and environment alone bring them about.
TEST_F(WindowGui, ShowsTheTextOfEachStartUpFailure) {
  struct Case {
    std::string address;
    std::wstring preparation;
    bool removeAppData;
    std::optional<std::wstring> appData;
    std::string text;  // a message that ends in a system text is compared up to it
    // The system's own text differs between systems and languages, so for such a message only the
    // beginning is fixed.
    bool prefix;
  } cases[] = {
      {"https://127.0.0.1:49152/#k", L"", false, std::nullopt, "invalid local dashboard address",
       false},
      {"http://localhost:49152/#k", L"", false, std::nullopt, "invalid local dashboard address",
       false},
      {kAddress, L"multithreaded", false, std::nullopt,
       "could not initialize the desktop window (0x80010106)", false},
      {kAddress, L"", true, std::nullopt, "could not locate the Windows app data folder", false},
      {kAddress, L"", false, L"", "could not locate the Windows app data folder", false},
      {kAddress, L"", false, L"NUL-FILE", "could not create Pelloquin's local app data folder",
       false},
      {kAddress, L"class-taken", false, std::nullopt,
       "could not register Pelloquin's window: ", true},
      {kAddress, L"creation-vetoed", false, std::nullopt,
       "could not create Pelloquin's window: ", true},
  };
  // "NUL-FILE" in the table stands for this file, whose path isn't known until the test runs. No
  // folder can be created below a file, which gives the failure that is wanted.
  const fs::path aFile = work_ / L"a-file";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // first host starts.
  std::ofstream(aFile) << "not a folder";
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.address = c.address;
    scenario.preparation = c.preparation;
    scenario.removeAppData = c.removeAppData;
    // No value leaves LocalAppData at run()'s own folder, while the empty text makes it an empty
    // variable. Expected is the same message as for one that is missing altogether.
    if (c.appData) scenario.localAppData = *c.appData == L"NUL-FILE" ? aFile.wstring() : *c.appData;
    Outcome outcome = run(scenario);
    ASSERT_TRUE(outcome.box) << c.text;
    if (c.prefix) {
      EXPECT_THAT(*outcome.box, testing::StartsWith(c.text));
      EXPECT_GT(outcome.box->size(), c.text.size()) << "the system's own text should follow";
    } else {
      EXPECT_EQ(*outcome.box, c.text);
    }
    // The double writes this line when it is started as a runtime, so none of these rows got that
    // far.
    EXPECT_EQ(countOf(outcome.record, "installed runtime"), 0u) << c.text;
  }
}

// A WebView2Loader.dll beside the program is never loaded: with no runtime
// installed the window asks for one, although the DLL there is our double.
TEST_F(WindowGui, AsksForTheRuntimeWhenNoneIsInstalledWhateverLiesBesideTheProgram) {
  Scenario alone;
  alone.host = hostAlone();
  // Otherwise launch() would name the double's folder and a runtime would be found. With this off,
  // the result depends on the registry, where no runtime may be registered.
  alone.fixedRuntime = false;
  EXPECT_EQ(run(alone).box, kRuntimeRequired);

  // The double under the loader's usual name. If the program looked in its own folder for it, the
  // library would be loaded and leave a line in the record.
  fs::copy_file(gRuntimeFolder / kRuntimeLibrary, alone.host.parent_path() / L"WebView2Loader.dll");
  Outcome beside = run(alone);
  EXPECT_EQ(beside.box, kRuntimeRequired);
  // The box alone doesn't settle it, since a DLL could be loaded and then not used. The double
  // notes being loaded, so no such line may exist.
  EXPECT_EQ(countOf(beside.record, "library "), 0u) << describe(beside.record);
}

// The built-in loader, with the double standing in for runtimes registered
// in this prefix's registry (per machine in the updater's 32-bit view, per
// user), and for a fixed-version runtime folder. The double records where it
// was loaded from ("library ...") and how it was started.
class InstalledRuntime : public WindowGui {
 protected:
  enum Scope { Machine, User };
  // Serves as the index into kChannelIds and has the numbers that the release channel settings
  // use: "2" allows Dev. The order must stay as it is.
  enum Channel { Stable, Beta, Dev, Canary };

  void SetUp() override {
    WindowGui::SetUp();
    // hostAlone() copies into `work_`, so the base class has to have created that folder before.
    host_ = hostAlone();
    // Registrations are shared by the whole prefix and outlast a process, so those of a test that
    // was broken off are removed here too.
    clearRegistry();
  }
  void TearDown() override {
    clearRegistry();
    WindowGui::TearDown();
  }
  // Deletes the complete trees, registrations that no test made included, so the tests belong in a
  // prefix of their own. The results are ignored because a missing key is the ordinary case.
  static void clearRegistry() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate");
    // The 32-bit view as seen from a 64-bit process. install() reaches the same keys through
    // KEY_WOW64_32KEY; for the current user the path is the same in both views.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\EdgeUpdate");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies\\Microsoft\\Edge");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Microsoft\\Edge");
  }
  // A failed ASSERT leaves just this function, not the test that called it. The test then goes on
  // without the value, after the failure has been recorded.
  static void setText(HKEY root, const std::wstring& key, const std::wstring& name,
                      const std::wstring& value, REGSAM view = 0) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                              &opened, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator, as REG_SZ requires.
    RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
  }
  // A runtime folder of `version`, with the double as its library unless told otherwise.
  fs::path runtimeFolder(const std::wstring& name, const std::wstring& version,
                         bool withLibrary = true) {
    // The version appears in the folder's name and nowhere else, so that name is what makes a
    // registered runtime "too old" in the tests below.
    fs::path folder = work_ / name / L"Application" / version;
    // Made even without the library, so `withLibrary` false gives a runtime whose folders exist
    // while its DLL is missing.
    fs::create_directories(folder / L"EBWebView" / L"x64");
    if (withLibrary) {
      fs::copy_file(gRuntimeFolder / kRuntimeLibrary, folder / kLibrary,
                    fs::copy_options::overwrite_existing);
    }
    return folder;
  }
  // Registers a runtime the way its installer does; returns its library's path.
  fs::path install(Scope scope, Channel channel, const std::wstring& version,
                   bool withLibrary = true) {
    // Indexed by Channel, so the entries have to follow the order of that enum.
    static constexpr const wchar_t* kChannelIds[] = {
        L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
        L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"};
    // Scope and channel are part of the path, as in "machine-0" for a machine-wide Stable, so
    // several runtimes can be installed in one test without sharing a folder.
    fs::path folder = runtimeFolder(std::wstring(scope == Machine ? L"machine-" : L"user-") +
                                        std::to_wstring(static_cast<int>(channel)),
                                    version, withLibrary);
    // The registered value is the version's folder, not the library in it. The key is written
    // without Wow6432Node because the flag selects that view.
    setText(scope == Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
            std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + kChannelIds[channel],
            L"EBWebView", folder.wstring(), KEY_WOW64_32KEY);
    // Given also when the library was left out; the test of a broken runtime writes its own file
    // to this path.
    return folder / kLibrary;
  }
  // Runs the copy of the host with no runtime folder named, so that the loader has to search. The
  // scenario is taken by value because it is changed here. Unless a script is given, the window
  // loads and closes, which ends a successful start without a box.
  Outcome runAlone(Scenario scenario) {
    scenario.host = host_;
    scenario.fixedRuntime = false;
    if (!scenario.double_.count("EVENTS")) scenario.double_["EVENTS"] = "completed:ok;close";
    return run(scenario);
  }
  // The library the double was loaded from, once per start.
  static std::vector<std::string> loadedFrom(const Outcome& outcome) {
    // A comparison with a list of one path therefore checks two things: which library was taken
    // and that there was a single start.
    std::vector<std::string> libraries;
    for (const std::string& line : outcome.record) {
      if (line.rfind("library ", 0) == 0) libraries.push_back(line.substr(8));
    }
    return libraries;
  }

  static inline const fs::path kLibrary =
      fs::path(L"EBWebView") / L"x64" / L"EmbeddedBrowserWebView.dll";
  fs::path host_;
};

TEST_F(InstalledRuntime, StartsTheRegisteredRuntime) {
  for (Scope scope : {Machine, User}) {
    // Without this the machine-wide runtime of the first round would still be there in the second
    // and win over the per-user one.
    clearRegistry();
    fs::path library = install(scope, Stable, L"120.0.2210.91");
    Outcome outcome = runAlone(Scenario());
    EXPECT_FALSE(outcome.box) << *outcome.box;
    EXPECT_EQ(loadedFrom(outcome), std::vector<std::string>{narrow(library.wstring())});
    const std::string dataFolder = narrow((outcome.appData / L"Pelloquin" / L"WebView2").wstring());
    EXPECT_TRUE(
        inOrder(outcome.record,
                {"options: target version 100.0.1185.39, language (null)",
                 "installed runtime 1 0, user data " + dataFolder + ", arguments --no-first-run",
                 "navigate " + kAddress, "completed ok", "controller close"}))
        << describe(outcome.record);
  }
}

// The first choice is unusable in two ways: its library is missing, or it is there and too old. In
// the second case loading it just to find that out would add a line to the record and fail the
// check.
TEST_F(InstalledRuntime, PassesOverAMachineWideRuntimeThatCannotStartForAGoodPerUserOne) {
  struct Case {
    const char* how;
    std::wstring version;
    bool withLibrary;
  } cases[] = {{"no library", L"120.0.2210.91", false}, {"too old", L"85.0.564.0", true}};
  for (const Case& c : cases) {
    clearRegistry();
    install(Machine, Stable, c.version, c.withLibrary);
    fs::path good = install(User, Stable, L"121.0.2277.83");
    Outcome outcome = runAlone(Scenario());
    EXPECT_FALSE(outcome.box) << c.how << ": " << *outcome.box;
    EXPECT_EQ(loadedFrom(outcome), std::vector<std::string>{narrow(good.wstring())}) << c.how;
  }
}

// The channel decides first, from the most stable; within a channel the
// machine-wide registration wins. Each override and policy reorders or
// narrows the channels.
TEST_F(InstalledRuntime, TriesTheChannelsInTheDocumentedOrder) {
  struct Install {
    Scope scope;
    Channel channel;
  };
  struct Policy {
    HKEY root;
    // `valueName` is the program's file name or "*" for every program, `name` the last part of the
    // key.
    std::wstring name, valueName, text;  // text empty: the number 1
  };
  // In the row "least stable first", channels 1 and 0 are allowed, so the Canary is out even
  // though it is the least stable installed. Of the remaining two, Beta comes before Stable
  // because the search kind is 1. In the row before it, "02" counts as the number 2 and selects
  // Dev.
  struct Case {
    const char* how;
    std::vector<Install> installed;
    std::map<std::string, std::string> webview2;
    std::vector<Policy> policies;
    Install expected;
  } cases[] = {
      {"a per-user Runtime over a machine-wide Beta",
       {{Machine, Beta}, {User, Stable}},
       {},
       {},
       {User, Stable}},
      {"machine-wide before per-user in one channel",
       {{User, Stable}, {Machine, Stable}},
       {},
       {},
       {Machine, Stable}},
      {"release channel preference: a per-user Canary",
       {{Machine, Stable}, {User, Canary}},
       {{"RELEASE_CHANNEL_PREFERENCE", "1"}},
       {},
       {User, Canary}},
      {"channel search kind",
       {{Machine, Stable}, {User, Dev}},
       {{"CHANNEL_SEARCH_KIND", "1"}},
       {},
       {User, Dev}},
      {"the allowed channels, each an integer",
       {{Machine, Stable}, {User, Dev}},
       {{"RELEASE_CHANNELS", "02"}},
       {},
       {User, Dev}},
      {"the allowed channels, least stable first",
       {{Machine, Stable}, {Machine, Beta}, {User, Canary}},
       {{"RELEASE_CHANNELS", "1, 0"}, {"CHANNEL_SEARCH_KIND", "1"}},
       {},
       {Machine, Beta}},
      {"user policy for this program, as text",
       {{Machine, Stable}, {User, Canary}},
       {},
       {{HKEY_CURRENT_USER, L"ChannelSearchKind", L"window_host.exe", L"1"}},
       {User, Canary}},
      {"machine policy for every program, a number",
       {{Machine, Stable}, {User, Canary}},
       {},
       {{HKEY_LOCAL_MACHINE, L"ReleaseChannelPreference", L"*", L""}},
       {User, Canary}},
      {"the release channels policy",
       {{Machine, Stable}, {User, Beta}},
       {},
       {{HKEY_CURRENT_USER, L"ReleaseChannels", L"*", L"1"}},
       {User, Beta}},
      {"the variable over the policy",
       {{Machine, Stable}, {User, Canary}},
       {{"CHANNEL_SEARCH_KIND", "0"}},
       {{HKEY_CURRENT_USER, L"ChannelSearchKind", L"*", L"1"}},
       {Machine, Stable}},
  };
  for (const Case& c : cases) {
    clearRegistry();
    // Remembers where each runtime of the row was put. An expected runtime that the row forgot to
    // install would come out as an empty path below and fail the comparison.
    std::map<std::pair<Scope, Channel>, fs::path> libraries;
    for (const Install& at : c.installed) {
      libraries[{at.scope, at.channel}] = install(at.scope, at.channel, L"120.0.2210.91");
    }
    for (const Policy& policy : c.policies) {
      const std::wstring key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + policy.name;
      if (policy.text.empty()) {
        // Policies may be numbers as well as text. RegSetKeyValueW creates the key if needed, as
        // setText() does for the text form.
        const DWORD one = 1;
        RegSetKeyValueW(policy.root, key.c_str(), policy.valueName.c_str(), REG_DWORD, &one,
                        sizeof one);
      } else {
        setText(policy.root, key, policy.valueName, policy.text);
      }
    }
    Scenario scenario;
    scenario.webview2 = c.webview2;
    Outcome outcome = runAlone(scenario);
    EXPECT_FALSE(outcome.box) << c.how << ": " << *outcome.box;
    EXPECT_EQ(loadedFrom(outcome),
              std::vector<std::string>{
                  narrow(libraries[{c.expected.scope, c.expected.channel}].wstring())})
        << c.how;
  }
}

TEST_F(InstalledRuntime, AsksForTheRuntimeWhenNoRegisteredOneCanStart) {
  // Two registrations that are both passed over, one for its missing library and one for its
  // version, count as no runtime at all, so the box asks for an installation.
  install(Machine, Stable, L"120.0.2210.91", false);
  install(User, Stable, L"85.0.564.0");
  EXPECT_EQ(runAlone(Scenario()).box, kRuntimeRequired);

  // A library that is there but does not load: a runtime is installed and broken.
  clearRegistry();
  fs::path library = install(User, Stable, L"120.0.2210.91", false);
  // A file that exists but is no DLL passes the check for a missing library and fails on loading,
  // which calls for a different message: repair, not install.
  std::ofstream(library) << "not a library";
  std::optional<std::string> box = runAlone(Scenario()).box;
  ASSERT_TRUE(box);
  // Between this beginning and the ending checked next stands the system's own reason, which isn't
  // fixed here.
  EXPECT_THAT(*box, testing::StartsWith("Microsoft Edge WebView2 Runtime is installed, but "
                                        "Pelloquin couldn\u2019t load it (could not load " +
                                        narrow(library.wstring()) + ": "));
  EXPECT_THAT(*box,
              testing::EndsWith("). Repair the runtime in Windows Settings under Apps, then reopen "
                                "Pelloquin."));
  // The system's message names the library through an insert, filled in.
  EXPECT_THAT(*box, Not(testing::HasSubstr("%"))) << *box;
}

TEST_F(InstalledRuntime, StartsAFixedVersionFolderNamedByTheEnvironmentWithNoRegistry) {
  // This folder's name holds no version number. A runtime named outright has to start
  // nevertheless, unlike a registered one, whose version is judged by that name.
  fs::path folder = runtimeFolder(L"fixed", L"Microsoft.WebView2.FixedVersionRuntime");
  Scenario scenario;
  scenario.webview2["BROWSER_EXECUTABLE_FOLDER"] = narrow(folder.wstring());
  Outcome outcome = runAlone(scenario);
  EXPECT_FALSE(outcome.box) << *outcome.box;
  EXPECT_EQ(loadedFrom(outcome), std::vector<std::string>{narrow((folder / kLibrary).wstring())});
  EXPECT_THAT(outcome.record, Contains(testing::StartsWith("installed runtime 1 1, ")))
      << describe(outcome.record);

  // Nothing else is tried when the folder is missing, and the box names the
  // variable that named it.
  install(User, Stable, L"120.0.2210.91");
  const std::string missing = narrow((work_ / L"missing").wstring());
  scenario.webview2["BROWSER_EXECUTABLE_FOLDER"] = missing;
  Outcome empty = runAlone(scenario);
  EXPECT_EQ(empty.box, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " + missing +
                           ", where there is no Microsoft Edge WebView2 Runtime that Pelloquin can "
                           "start. Change it to a runtime\u2019s folder or remove it, then reopen "
                           "Pelloquin.");
  EXPECT_TRUE(loadedFrom(empty).empty()) << describe(empty.record);

  // A folder whose library does not load: the box names the variable, for
  // repairing the installed runtime would not mend it.
  fs::path broken = runtimeFolder(L"broken", L"Microsoft.WebView2.FixedVersionRuntime", false);
  // The library path exists, but its content can't be loaded.
  std::ofstream(broken / kLibrary) << "not a library";
  scenario.webview2["BROWSER_EXECUTABLE_FOLDER"] = narrow(broken.wstring());
  std::optional<std::string> box = runAlone(scenario).box;
  ASSERT_TRUE(box);
  EXPECT_THAT(*box, testing::StartsWith("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " +
                                        narrow(broken.wstring()) +
                                        ", but Pelloquin couldn\u2019t load the Microsoft Edge "
                                        "WebView2 Runtime there (could not load " +
                                        narrow((broken / kLibrary).wstring()) + ": "));
  EXPECT_THAT(*box, testing::EndsWith("). Change it to a working runtime\u2019s folder or remove "
                                      "it, then reopen Pelloquin."));
  EXPECT_THAT(*box, Not(testing::HasSubstr("%"))) << *box;
}

// A policy of type REG_EXPAND_SZ is expanded as Microsoft's loader does; a
// policy naming an empty folder, or channels not installed, is named in the box.
TEST_F(InstalledRuntime, FollowsTheBrowserFolderPolicyAndNamesAPolicyThatLeadsNowhere) {
  fs::path folder = runtimeFolder(L"policy", L"Microsoft.WebView2.FixedVersionRuntime");
  install(User, Stable, L"120.0.2210.91");  // never taken over the policy's folder
  // The host inherits this variable and expands the policy with it. launch() doesn't know the
  // name, so it leaves the value alone.
  SetEnvironmentVariableW(L"PELLOQUIN_POLICY_ROOT", work_.wstring().c_str());
  // After expansion this has to spell the folder that runtimeFolder() created above: the name,
  // then Application, then the version part.
  const std::wstring expandable =
      L"%PELLOQUIN_POLICY_ROOT%\\policy\\Application\\"
      L"Microsoft.WebView2.FixedVersionRuntime";
  const std::wstring key =
      L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
  // Written directly because setText() stores plain REG_SZ, which isn't expanded.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"*", REG_EXPAND_SZ, expandable.c_str(),
                            static_cast<DWORD>((expandable.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  Outcome expanded = runAlone(Scenario());
  EXPECT_FALSE(expanded.box) << *expanded.box;
  EXPECT_EQ(loadedFrom(expanded), std::vector<std::string>{narrow((folder / kLibrary).wstring())});

  // Replaces the value and its type. The per-user runtime from above is still registered, yet the
  // box has to name the policy's folder.
  setText(HKEY_CURRENT_USER, key, L"*", L"D:\\Nowhere");
  EXPECT_EQ(
      runAlone(Scenario()).box,
      "The BrowserExecutableFolder policy names D:\\Nowhere, where there is no Microsoft Edge "
      "WebView2 Runtime that Pelloquin can start. Change it to a runtime\u2019s folder or "
      "remove it, then reopen Pelloquin.");

  clearRegistry();
  install(Machine, Stable, L"120.0.2210.91");
  Scenario dev;
  // Allows Dev alone while only Stable is installed. The box has to blame the setting, since a
  // runtime does exist.
  dev.webview2["RELEASE_CHANNELS"] = "2";
  EXPECT_EQ(runAlone(dev).box,
            "WEBVIEW2_RELEASE_CHANNELS allows only the release channels \u201c2\u201d, and no "
            "Microsoft Edge WebView2 Runtime of those is installed. Remove it or install one of "
            "those channels, then reopen Pelloquin.");
  // Removed by hand, as neither launch() nor clearRegistry() would do it and later hosts would
  // inherit it.
  SetEnvironmentVariableW(L"PELLOQUIN_POLICY_ROOT", nullptr);
}

// The user data folder is replaced; the extra arguments go after the
// program's own. Each from its variable, or else from its policy.
TEST_F(InstalledRuntime, TakesTheUserDataFolderAndArgumentsFromTheEnvironmentOrThePolicies) {
  install(User, Stable, L"120.0.2210.91");
  Scenario scenario;
  const std::string data = narrow((work_ / L"elsewhere").wstring());
  scenario.webview2["USER_DATA_FOLDER"] = data;
  // Expected behind the program's own --no-first-run, separated by a space. The whole line is
  // compared, so the order counts.
  scenario.webview2["ADDITIONAL_BROWSER_ARGUMENTS"] = "--lang=de";
  Outcome outcome = runAlone(scenario);
  EXPECT_FALSE(outcome.box) << *outcome.box;
  EXPECT_THAT(outcome.record, Contains("installed runtime 1 0, user data " + data +
                                       ", arguments --no-first-run --lang=de"))
      << describe(outcome.record);

  // A data folder policy for every app is not one Microsoft allows: the
  // program's own folder stays.
  const std::wstring policies = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
  // Under "*" on purpose: for the data folder this name has no effect, whereas the arguments'
  // policy further down works with it.
  setText(HKEY_CURRENT_USER, policies + L"UserDataFolder", L"*",
          (work_ / L"for-every-app").wstring());
  Outcome everyApp = runAlone(Scenario());
  EXPECT_FALSE(everyApp.box) << *everyApp.box;
  const std::string own = narrow((everyApp.appData / L"Pelloquin" / L"WebView2").wstring());
  EXPECT_THAT(everyApp.record,
              Contains("installed runtime 1 0, user data " + own + ", arguments --no-first-run"))
      << describe(everyApp.record);

  const std::string policyData = narrow((work_ / L"by-policy").wstring());
  // The same policy under the program's file name, which does count. The "*" value from before is
  // still in the registry, so this also shows that it doesn't interfere.
  setText(HKEY_LOCAL_MACHINE, policies + L"UserDataFolder", host_.filename().wstring(),
          wide(policyData));
  setText(HKEY_CURRENT_USER, policies + L"AdditionalBrowserArguments", L"*", L"--lang=fr");
  Outcome byPolicy = runAlone(Scenario());
  EXPECT_FALSE(byPolicy.box) << *byPolicy.box;
  EXPECT_THAT(byPolicy.record, Contains("installed runtime 1 0, user data " + policyData +
                                        ", arguments --no-first-run --lang=fr"))
      << describe(byPolicy.record);
}

// Two codes count as transient and bring one more start. If that fails as well, the box tells the
// user to try again later; another code is reported after the first start.
TEST_F(InstalledRuntime, StartsOnceMoreAfterATransientFailureOnly) {
  install(User, Stable, L"120.0.2210.91");
  const std::string kBeingUpdated =
      "Microsoft Edge WebView2 Runtime is being updated or repaired. Try again in a minute.";
  struct Case {
    // Used up one per start. The first two rows have a single code, so their second start
    // succeeds.
    const char* codes;
    std::size_t starts;
    std::optional<std::string> box;
  } cases[] = {
      {"80070490", 2, std::nullopt},
      {"80070666", 2, std::nullopt},
      {"80070490,80070666", 2, kBeingUpdated},
      {"80070666,80070666", 2, kBeingUpdated},
      {"80004004", 1, browserDidNotStart("0x80004004")},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.double_["START_CODES"] = c.codes;
    Outcome outcome = runAlone(scenario);
    EXPECT_EQ(outcome.box, c.box) << c.codes;
    EXPECT_EQ(countOf(outcome.record, "installed runtime "), c.starts)
        << c.codes << describe(outcome.record);
    // The page is opened once after a successful retry and not at all when a box appears.
    EXPECT_EQ(countOf(outcome.record, "navigate "), c.box ? 0u : 1u) << c.codes;
  }
}

// The two failures a real PC's data folder produces name that folder: the
// program's own, or the one an override put in its place.
TEST_F(InstalledRuntime, NamesTheDataFolderWhenItIsHeldOrCannotBeWritten) {
  install(User, Stable, L"120.0.2210.91");
  // Both texts contain the folder in use, which isn't known until a run has chosen it, so they are
  // built by functions.
  auto held = [](const std::string& folder) {
    return "Another copy of Pelloquin or another program is using the browser data folder " +
           folder + " with other settings. Close that program or copy, then reopen Pelloquin.";
  };
  auto unwritable = [](const std::string& folder) {
    return "Pelloquin can\u2019t write to its browser data folder " + folder +
           ". Make sure your account may write to that folder, then reopen Pelloquin.";
  };
  for (const char* code : {"8007139f", "80070005"}) {
    Scenario scenario;
    scenario.double_["START_CODES"] = code;
    Outcome outcome = runAlone(scenario);
    const std::string own = narrow((outcome.appData / L"Pelloquin" / L"WebView2").wstring());
    EXPECT_EQ(outcome.box, std::string(code) == "8007139f" ? held(own) : unwritable(own));
    // Neither failure is transient, so there is no second start.
    EXPECT_EQ(countOf(outcome.record, "installed runtime "), 1u) << code;
  }
  Scenario overridden;
  // The path is the override's, so the message has to take the folder actually used and not the
  // default one.
  const std::string data = narrow((work_ / L"shared-data").wstring());
  overridden.webview2["USER_DATA_FOLDER"] = data;
  overridden.double_["START_CODES"] = "8007139f";
  EXPECT_EQ(runAlone(overridden).box, held(data));
}

// The window can be closed while the runtime is still working on a request. The completion then
// finds no window that could use its object, so the object must be released and nothing further
// may be started with it.
TEST_F(WindowGui, IgnoresCompletionsThatArriveAfterTheWindowClosed) {
  struct Case {
    const char* when;
    std::vector<std::string> inOrder;
    std::vector<std::string> neverStarted;  // prefixes of lines that must not appear
  } cases[] = {
      {"BEFORE_ENVIRONMENT",
       {"step close", "environment not kept", "environment released"},
       {"create controller"}},
      {"BEFORE_CONTROLLER",
       {"environment kept", "step close", "controller not kept", "controller released"},
       {"navigate ", "setting "}},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    // The name of the variable is the moment at which the double plays the step: just before it
    // delivers that completion.
    scenario.double_[c.when] = "close";
    Outcome outcome = run(scenario);
    EXPECT_FALSE(outcome.box) << c.when << ": " << *outcome.box;
    EXPECT_TRUE(inOrder(outcome.record, c.inOrder)) << c.when << describe(outcome.record);
    for (const std::string& prefix : c.neverStarted)
      EXPECT_EQ(countOf(outcome.record, prefix), 0u) << c.when << ": " << prefix;
  }
}

// The bounds line that follows a "client" line must match it.
void expectBoundsFollowClient(const std::vector<std::string>& record, const std::string& step) {
  // Both searches begin at the step, so lines from the time before it can't satisfy them. The
  // ASSERTs keep the iterators valid for what follows, but return only from this function.
  auto at = std::find(record.begin(), record.end(), step);
  ASSERT_NE(at, record.end()) << describe(record);
  auto client = std::find_if(at, record.end(),
                             [](const std::string& l) { return l.rfind("client ", 0) == 0; });
  auto bounds = std::find_if(at, record.end(),
                             [](const std::string& l) { return l.rfind("bounds ", 0) == 0; });
  ASSERT_NE(client, record.end());
  ASSERT_NE(bounds, record.end()) << describe(record);
  // "client " and "bounds " both have seven characters, so what is compared is the four numbers.
  EXPECT_EQ(bounds->substr(7), client->substr(7));
  // Two empty rectangles would be equal as well, and the browser would then stay invisible.
  EXPECT_NE(bounds->substr(7), "0 0 0 0");
}

// While it is minimised a window has no useful client area, so the browser is hidden instead of
// resized and gets its bounds on restoring.
TEST_F(WindowGui, HidesTheBrowserWhileMinimisedAndFitsItToTheWindowOnRestore) {
  Scenario scenario;
  scenario.double_["EVENTS"] = "completed:ok;minimize;restore;close";
  Outcome outcome = run(scenario);
  EXPECT_FALSE(outcome.box) << *outcome.box;
  EXPECT_TRUE(inOrder(outcome.record, {"step minimize", "visible 0", "step restore", "visible 1"}))
      << describe(outcome.record);
  expectBoundsFollowClient(outcome.record, "step restore");

  Scenario minimisedEarly;  // minimised before the controller arrives
  minimisedEarly.double_["BEFORE_CONTROLLER"] = "minimize";
  minimisedEarly.double_["EVENTS"] = "restore;close";
  Outcome early = run(minimisedEarly);
  EXPECT_FALSE(early.box) << *early.box;
  auto restore = std::find(early.record.begin(), early.record.end(), "step restore");
  // Everything before the restore. In that part the new controller must get neither bounds nor
  // visibility, because the window was minimised when it arrived.
  std::vector<std::string> beforeRestore(early.record.begin(), restore);
  EXPECT_EQ(countOf(beforeRestore, "bounds "), 0u) << describe(early.record);
  EXPECT_EQ(countOf(beforeRestore, "visible "), 0u) << describe(early.record);
  // The page is opened while the window is still minimised; loading doesn't wait for the restore.
  EXPECT_TRUE(inOrder(early.record, {"navigate " + kAddress, "step restore", "visible 1"}))
      << describe(early.record);
  expectBoundsFollowClient(early.record, "step restore");
}

TEST_F(WindowGui, KeepsItsSmallestSizeAndFollowsAChangeOfDpi) {
  Scenario scenario;
  scenario.double_["EVENTS"] = "completed:ok;shrink;dpi;close";
  Outcome outcome = run(scenario);
  EXPECT_FALSE(outcome.box) << *outcome.box;
  // The smallest size for 96 dpi, the same numbers that the geometry test expects from
  // smallestTrackingSize().
  EXPECT_THAT(outcome.record, Contains("shrunk to 370 420")) << describe(outcome.record);
  // 1495 - 100 = 1395 and 1070 - 50 = 1020, the size that the geometry test expects at 144 dpi for
  // a work area of 1920 x 1040.
  EXPECT_THAT(outcome.record, Contains("moved to 100 50 1495 1070")) << describe(outcome.record);
  expectBoundsFollowClient(outcome.record, "step dpi");
}

TEST_F(WindowGui, ShowsTheDashboardOnAnOlderRuntimeWithoutTheLaterInterfaces) {
  Scenario scenario;
  // Colour, external drop and accelerator keys need these interfaces. Without them the three are
  // left out silently, while the seven settings and six events remain a condition for opening the
  // page.
  scenario.double_["WITHOUT"] = "controller2,controller4,settings3";
  scenario.double_["EVENTS"] = "completed:ok;close";
  Outcome outcome = run(scenario);
  EXPECT_FALSE(outcome.box) << *outcome.box;
  std::vector<std::string> expected = kSettingsSwitchedOff;
  expected.insert(expected.end(), kEventsRegistered.begin(), kEventsRegistered.end());
  expected.push_back("navigate " + kAddress);
  EXPECT_TRUE(inOrder(outcome.record, expected)) << describe(outcome.record);
  EXPECT_EQ(countOf(outcome.record, "background"), 0u);
  EXPECT_EQ(countOf(outcome.record, "external drop"), 0u);
  EXPECT_EQ(countOf(outcome.record, "setting AreBrowserAcceleratorKeysEnabled"), 0u);
}

// The one slow case: the watchdog fires 16 seconds after the loop starts.
// A second window that did finish loading runs alongside and outlives the
// watchdog without a word.
TEST_F(WindowGui, ClosesAWindowThatNeverFinishesLoadingAfterSixteenSeconds) {
  // With no script the load is never completed, and no "timer:1" cuts the wait short: the real
  // timer has to fire.
  Scenario neverLoads;
  Scenario loads;
  loads.double_["EVENTS"] = "completed:ok;wait:17500;close";
  fs::path neverRecord = work_ / L"never.txt", loadsRecord = work_ / L"loads.txt";
  fs::create_directories(work_ / L"a");
  fs::create_directories(work_ / L"b");
  Handle slow = launch(neverLoads, neverRecord, work_ / L"a");
  // The second launch changes the environment for its own child only; the first host took its copy
  // when it was created.
  Handle fine = launch(loads, loadsRecord, work_ / L"b");
  // Taken after both launches, so the window's own timer may have started a little earlier. The
  // limit of 15000 below leaves a second for that. The unsigned difference stays right when the
  // counter wraps around.
  DWORD begun = GetTickCount();
  // Only the slow window is waited for, and the driver looks for 25 seconds, well beyond the
  // expected 16.
  std::optional<std::string> box = watchForBox({slow.get()}, 25000);
  DWORD elapsed = GetTickCount() - begun;
  EXPECT_EQ(box,
            "Pelloquin's window did not finish loading. Close any other copies and try again.");
  EXPECT_GE(elapsed, 15000u) << "the watchdog fired early";
  std::optional<std::string> second = watchForBox({fine.get()}, 8000);
  EXPECT_FALSE(second) << *second;
  // Shows that the second window closed its browser by itself after its 17.5 seconds and wasn't
  // ended by force.
  EXPECT_THAT(readRecord(loadsRecord), Contains("controller close"));
}

// The icon group that the window's class takes from Pelloquin.exe.
TEST(ProgramResources, CarryOneIconGroupOf32BitImagesInEverySize) {
  // Opened as data, so none of the program's code runs; the resources can be read all the same.
  HMODULE program = LoadLibraryExW(gProgram.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(program) << gProgram.string();
  HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_TRUE(group);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(program, group)));
  ASSERT_TRUE(bytes);
  // An icon group begins with three 16-bit fields, of which the count is the third, hence offset
  // 4. The entries follow at 6.
  const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* entry =
        bytes + 6 + 14 * i;  // width, height, colours, reserved, planes, bit count, bytes, id
    EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 32) << "image " << i;
    EXPECT_EQ(entry[0], entry[1]);
    // Width and height are single bytes, in which 256 doesn't fit; the format stores it as 0.
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
  }
  // Exactly these seven in any order, so an additional size fails as well as a missing one.
  EXPECT_THAT(sizes, testing::UnorderedElementsAre(16, 24, 32, 48, 64, 96, 192));
  EXPECT_TRUE(FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST));
  EXPECT_TRUE(FindResourceW(program, MAKEINTRESOURCEW(1), RT_VERSION));
  // `bytes` points into the loaded file and ends with it; `sizes` holds copies.
  FreeLibrary(program);
}

// Pelloquin.exe itself in window mode, with the test double as its runtime: the window gets the
// real server's address, and when the window fails the server is already down while the error box
// is on screen.
TEST_F(WindowGui, RealProgramOpensItsOwnDashboardAndStopsItsServerBeforeTheBox) {
  fs::path folder = work_ / L"program";
  fs::create_directories(folder);
  // Copied under the program's proper name, into a folder with nothing else in it.
  fs::copy_file(gProgram, folder / L"Pelloquin.exe", fs::copy_options::overwrite_existing);

  Scenario closes;
  closes.host = folder / L"Pelloquin.exe";
  closes.realProgram = true;
  closes.double_["EVENTS"] = "completed:ok;close";
  Outcome ordinary = run(closes);
  EXPECT_FALSE(ordinary.box) << *ordinary.box;
  std::string navigated;
  for (const std::string& line : ordinary.record) {
    if (line.rfind("navigate ", 0) == 0) navigated = line.substr(9);
  }
  // The port must not begin with 0, and the key has 43 characters. An empty string, when nothing
  // was opened, doesn't match either.
  EXPECT_TRUE(std::regex_match(navigated,
                               std::regex(R"(http://127\.0\.0\.1:[1-9][0-9]*/#[A-Za-z0-9_-]{43})")))
      << describe(ordinary.record);

  Scenario failing = closes;
  // The copy still has the script of the first run; here the refused navigation alone is to end
  // the window.
  failing.double_.erase("EVENTS");
  failing.double_["FAIL"] = "navigate";
  // run() would have the driver dismiss the box. Here the box has to stay until the server has
  // been probed, so the same steps are made by hand.
  const std::wstring tag = std::to_wstring(++runs_);
  fs::path recordFile = work_ / (L"record-" + tag + L".txt");
  fs::path appData = work_ / (L"appdata-" + tag);
  fs::create_directories(appData);
  Handle program = launch(failing, recordFile, appData);
  ASSERT_TRUE(program.get());
  HWND box = nullptr;
  // Looks every 25 ms, 400 times at most, which makes about 10 seconds. "#32770" is the class
  // Windows gives to dialogs, message boxes included.
  for (int i = 0; i < 400 && !box; ++i, Sleep(25)) box = FindWindowW(L"#32770", L"Pelloquin");
  ASSERT_TRUE(box) << "no error box";
  std::string address;
  // The program is still running, but the line is already there: the double records the navigation
  // that it refuses, and the box follows from it.
  for (const std::string& line : readRecord(recordFile)) {
    if (line.rfind("navigate ", 0) == 0) address = line.substr(9);
  }
  std::smatch port;
  // The colon after "http" is followed by a slash and not by digits, so the first match is the
  // port.
  ASSERT_TRUE(std::regex_search(address, port, std::regex(R"(:([0-9]+)/)"))) << address;
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<u_short>(std::stoi(port[1].str())));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection is the wanted result. It has to be tried before watchForBox() below,
  // which dismisses the box and lets the program end.
  EXPECT_NE(connect(probe, reinterpret_cast<sockaddr*>(&server), sizeof server), 0)
      << "the server still answers while the box is up";
  closesocket(probe);
  WSACleanup();
  std::optional<std::string> text = watchForBox({program.get()}, 10000);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Pelloquin couldn't open its local dashboard.");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Removes GoogleTest's own options from the arguments, so the count below is right even when a
  // filter is given.
  testing::InitGoogleTest(&argc, argv);
  if (argc < 4) {
    std::fputs("usage: window_gui_tests WINDOW_HOST MSGBOX_DRIVER PELLOQUIN_EXE\n", stderr);
    return 2;
  }
  // Xvfb runs no window manager, and Wine then waits two seconds for each
  // window it hides to be withdrawn (every closed message box). Windows that
  // Wine draws unmanaged need no such wait. This is the test's own prefix.
  const wchar_t managed[] = L"N";
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Managed", REG_SZ, managed,
                  sizeof managed);
  // Converted here once, so the tests work with Windows paths however the caller wrote them. The
  // runtime folder is found from the host's, so the two have to be built side by side.
  gHost = pelloquin::test_support::windowsPath(argv[1]);
  gRuntimeFolder = gHost.parent_path() / L"webview2_runtime";
  gDriver = pelloquin::test_support::windowsPath(argv[2]);
  gProgram = pelloquin::test_support::windowsPath(argv[3]);
  return RUN_ALL_TESTS();
}
