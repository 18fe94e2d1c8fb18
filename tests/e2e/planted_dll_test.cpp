// DLLs with common names planted beside a copy of Pelloquin.exe, as other
// downloads leave them in a Downloads folder, under Wine with native-first
// loading for exactly those names (what Windows does for any DLL that is not a
// KnownDLL): none of them may run in any mode, the window's included, where
// the WebView2 loader's and runtime's own names are planted too.
// Each planted copy leaves a mark when it runs; a program that loads one with
// the ordinary search shows that a planted copy does run when it is allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/launched_program.h"
#include "support/raw_http.h"

namespace pelloquin::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// None is a KnownDLL; each is a common name for a DLL beside a program. (Not
// version.dll: Wine's own user32 loads it, Windows' does not.)
const std::vector<std::string> kPlanted = {
    "bcrypt",  "mswsock", "dwmapi",  "uxtheme", "winhttp",        "iphlpapi",
    "userenv", "dbghelp", "wininet", "dnsapi",  "webview2loader", "embeddedbrowserwebview"};

std::vector<std::string> marksIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string windowsPath(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

class PlantedDllsUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dll = std::getenv("PELLOQUIN_PLANTED_DLL");
    const char* loader = std::getenv("PELLOQUIN_LOAD_BESIDE");
    std::vector<std::string> command = launchCommand();
    if (!dll || !loader || command.empty() || !command.back().ends_with(".exe")) {
      GTEST_SKIP()
          << "needs the Windows build under Wine, PELLOQUIN_PLANTED_DLL and PELLOQUIN_LOAD_BESIDE";
    }
    char pattern[] = "/tmp/pelloquin-plant.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    marks = folder / "marks";
    fs::create_directories(marks);
    fs::copy_file(command.back(), folder / "Pelloquin.exe");
    fs::copy_file(loader, folder / "load_beside.exe");
    std::string overrides;
    for (const auto& name : kPlanted) {
      fs::copy_file(dll, folder / (name + ".dll"));
      overrides += (overrides.empty() ? "" : ",") + name;
    }
    wineExec = command.front();
    launch.emplace("PELLOQUIN_LAUNCH", wineExec + ";" + (folder / "Pelloquin.exe").string());
    nativeFirst.emplace("WINEDLLOVERRIDES", overrides + "=n,b");
    markFolder.emplace("PELLOQUIN_PLANT_MARKS", "Z:" + marks.string());
  }

  void TearDown() override {
    launch.reset();
    nativeFirst.reset();
    markFolder.reset();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }

  fs::path folder, marks;
  std::string wineExec;
  std::optional<ScopedVariable> launch, nativeFirst, markFolder;
};

TEST_F(PlantedDllsUnderWine, NoneRunsInTheStatusLineOrHeadlessModeAndTheProgramStillWorks) {
  {
    LaunchedProgram statusLine({"--claude-statusline"},
                               R"({"session_id":"s","model":{"id":"claude-opus"}})");
    std::string line = statusLine.readMore(20s);
    EXPECT_EQ(statusLine.waitExit(20s), 0);
    EXPECT_NE(line.find("Pelloquin"), std::string::npos) << line;
  }
  EXPECT_EQ(joined(marksIn(marks)), "") << "planted DLLs ran in the status-line mode";

  {
    LaunchedProgram headless({"--no-browser"});
    auto line = headless.readLine(20s);
    ASSERT_TRUE(line.has_value()) << headless.standardError();
    auto address = parseAddress(*line);
    ASSERT_TRUE(address.has_value()) << *line;
    auto get = [&](const std::string& path) {
      return sendRaw(address->port, "GET " + path + " HTTP/1.1\r\nHost: " + address->host +
                                        "\r\nX-Pelloquin-Session: " + address->key + "\r\n\r\n");
    };
    RawResponse tools = get("/api/tools");
    EXPECT_EQ(tools.status, 200);
    EXPECT_TRUE(tools.body.starts_with("{\"antigravity\":")) << tools.body;
    // A usage request searches for the tool and reads its reading: more of
    // the system in play.
    EXPECT_EQ(get("/api/usage/claude").status, 200);
  }
  EXPECT_EQ(joined(marksIn(marks)), "") << "planted DLLs ran in the headless mode";

  // The same folder and settings do run a planted copy for a program that
  // searches its own folder first.
  int code = -1;
  runToEnd({wineExec, (folder / "load_beside.exe").string(), "bcrypt.dll"}, 20s, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(joined(marksIn(marks)), "bcrypt.dll.ran");
}

// The window with a runtime registered per user in this prefix (the WebView2
// runtime's test double, which records where it was loaded from): the
// registered runtime shows the dashboard, and neither the planted loader nor
// the planted runtime library beside the program runs.
TEST_F(PlantedDllsUnderWine, NoneRunsInWindowModeAndTheRegisteredRuntimeIsCalled) {
  const char* runtimeDouble = std::getenv("PELLOQUIN_RUNTIME_DOUBLE");
  if (!runtimeDouble) GTEST_SKIP() << "needs PELLOQUIN_RUNTIME_DOUBLE";
  const fs::path version = folder / "runtime" / "120.0.2210.91";
  fs::create_directories(version / "EBWebView" / "x64");
  fs::copy_file(runtimeDouble, version / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
  const std::string key =
      "HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  int code = -1;
  runToEnd({wineExec, "reg", "add", key, "/v", "EBWebView", "/t", "REG_SZ", "/d",
            windowsPath(version), "/reg:32", "/f"},
           20s, &code);
  ASSERT_EQ(code, 0) << "could not register the runtime";
  const fs::path record = folder / "record.txt";
  {
    ScopedVariable recordTo("PELLOQUIN_DOUBLE_RECORD", windowsPath(record));
    ScopedVariable events("PELLOQUIN_DOUBLE_EVENTS", "completed:ok;close");
    LaunchedProgram window({});
    EXPECT_EQ(window.waitExit(60s), 0) << window.standardError();
  }
  runToEnd({wineExec, "reg", "delete", "HKCU\\Software\\Microsoft\\EdgeUpdate", "/reg:32", "/f"},
           20s);

  EXPECT_EQ(joined(marksIn(marks)), "") << "planted DLLs ran in window mode";
  std::vector<std::string> lines = linesOf(record);
  const std::string library =
      "library " + windowsPath(version / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), library), 1) << joined(lines);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("navigate http://127.0.0.1:");
  })) << joined(lines);
}

}  // namespace
}  // namespace pelloquin::test_support
