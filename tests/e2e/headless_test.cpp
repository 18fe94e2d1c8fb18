// End-to-end tests of the real program in headless mode: natively, and the
// Windows build under Wine (PELLOQUIN_LAUNCH says which).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "e2e/launched_program.h"
#include "e2e/program_member.h"
#include "support/gate_cases.h"
#include "support/raw_http.h"
#include "support/wait.h"

namespace pelloquin::test_support {
namespace {

using namespace std::chrono_literals;

bool underWine() {
  auto command = launchCommand();
  return !command.empty() && command.back().ends_with(".exe");
}

// A headless launch whose address has been read.
struct Headless {
  LaunchedProgram program{{"--no-browser"}};
  std::optional<std::string> line = program.readLine(20s);
  std::optional<DashboardAddress> address = line ? parseAddress(*line) : std::nullopt;

  std::string get(const std::string& path, const std::string& key) const {
    return "GET " + path + " HTTP/1.1\r\nHost: " + address->host +
           "\r\nX-Pelloquin-Session: " + key + "\r\n\r\n";
  }
};

TEST(Headless, PrintsExactlyOneAddressLine) {
  Headless headless;
  ASSERT_TRUE(headless.line.has_value()) << headless.program.standardError();
  EXPECT_TRUE(headless.address.has_value()) << *headless.line;
  EXPECT_EQ(headless.program.readMore(500ms), "");
}

// The example line under "Opening the dashboard in another browser" in the
// README that ships with the program, with its line feed.
std::string readmeExample() {
  std::ifstream file(PELLOQUIN_README, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::string all = text.str();
  std::size_t section = all.find("\nOpening the dashboard in another browser\n");
  if (section == std::string::npos) return "";
  const std::string indent = "\n    http://";
  std::size_t start = all.find(indent, section);
  if (start == std::string::npos) return "";
  std::size_t end = all.find('\n', start + 1);
  return all.substr(start + 5, end - start - 4);
}

// What the README shows is what the program prints, byte for byte, but for
// its own port and key.
TEST(Headless, PrintsTheLineTheReadmeShows) {
  std::string example = readmeExample();
  std::optional<DashboardAddress> shown = parseAddress(example);
  ASSERT_TRUE(shown.has_value()) << "README example: " << example;
  Headless headless;
  ASSERT_TRUE(headless.address.has_value()) << headless.line.value_or("no line");
  std::string expected = example;
  expected.replace(expected.find(shown->key), shown->key.size(), headless.address->key);
  expected.replace(expected.find(shown->host), shown->host.size(), headless.address->host);
  EXPECT_EQ(*headless.line, expected);
}

TEST(Headless, GateRefusesForeignRequestsAndNeverShowsTheKey) {
  Headless headless;
  ASSERT_TRUE(headless.address.has_value());
  for (const auto& c : gateCases()) {
    std::string request = fillGateRequest(c.request, headless.address->host, headless.address->key);
    RawResponse response = sendRaw(headless.address->port, request, request.starts_with("HEAD"));
    EXPECT_EQ(response.status, c.status) << c.name;
    if (!c.body.empty() || c.status != 200) {
      EXPECT_EQ(response.body, fillGateBody(c.body, programMember())) << c.name;
    }
    EXPECT_EQ(response.body.find(headless.address->key), std::string::npos) << c.name;
  }
  RawResponse usage =
      sendRaw(headless.address->port, headless.get("/api/usage/codex", headless.address->key));
  EXPECT_EQ(usage.status, 200);
  EXPECT_TRUE(usage.body.starts_with("{\"state\":")) << usage.body;
}

TEST(Headless, TwoLaunchesGetTheirOwnPortsAndKeysAndRefuseEachOther) {
  Headless first, second;
  ASSERT_TRUE(first.address && second.address);
  EXPECT_NE(first.address->port, second.address->port);
  EXPECT_NE(first.address->key, second.address->key);
  EXPECT_EQ(sendRaw(first.address->port, first.get("/api/tools", second.address->key)).body,
            "Reopen Pelloquin\n");
  EXPECT_EQ(sendRaw(second.address->port, second.get("/api/tools", first.address->key)).body,
            "Reopen Pelloquin\n");
  EXPECT_EQ(sendRaw(second.address->port, second.get("/api/tools", second.address->key)).status,
            200);
}

// The watcher reads every tool while a page is present, without the page
// asking: the glance fills in with no usage request.
TEST(Headless, WatchesEveryToolOnlyWhileAPageIsPresent) {
  Headless headless;
  ASSERT_TRUE(headless.address.has_value());
  const unsigned short port = headless.address->port;
  const std::string glance = headless.get("/api/glance", headless.address->key);
  EXPECT_EQ(sendRaw(port, glance).body,
            "{\"tools\":[{\"id\":\"antigravity\"},{\"id\":\"claude\"},{\"id\":\"codex\"}]}\n");

  RawConnection presence(port);
  ASSERT_TRUE(presence.send(headless.get("/api/presence", headless.address->key)));
  std::string body;
  bool everyToolRead = waitFor(
      [&] {
        body = sendRaw(port, glance).body;
        std::size_t states = 0;
        for (std::size_t at = body.find("\"state\":"); at != std::string::npos;
             at = body.find("\"state\":", at + 1))
          ++states;
        if (states == 3) return true;
        std::this_thread::sleep_for(100ms);  // one glance at a time, not a flood
        return false;
      },
      60s);
  EXPECT_TRUE(everyToolRead) << body;
}

TEST(Headless, HoldsItsConnectionLimits) {
  Headless headless;
  ASSERT_TRUE(headless.address.has_value());
  unsigned short port = headless.address->port;

  std::string big = "GET /api/tools HTTP/1.1\r\nHost: " + headless.address->host +
                    "\r\nX-Filler: " + std::string(8300, 'a') + "\r\n\r\n";
  EXPECT_EQ(sendRaw(port, big).status, 431);

  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 500; ++i) idle.push_back(std::make_unique<RawConnection>(port));
  EXPECT_EQ(sendRaw(port, headless.get("/api/tools", headless.address->key), false, 5s).status,
            200);
  idle.clear();

  // A client that trickles its header for more than 4 seconds is cut off.
  RawConnection trickler(port);
  std::string request =
      "GET / HTTP/1.1\r\nHost: " + headless.address->host + "\r\nX-Slow: " + std::string(40, 'x');
  auto started = std::chrono::steady_clock::now();
  bool closed = false;
  for (std::size_t i = 0; i < request.size() && !closed; ++i) {
    closed = !trickler.send(request.substr(i, 1)) || trickler.closedWithin(200ms);
  }
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(closed);
  EXPECT_GE(elapsed, 3500ms);
}

TEST(CommandLine, RefusesUnexpectedArgumentsWithTheMessageAndNoListener) {
  const std::vector<std::vector<std::string>> refused = {{"--No-browser"},
                                                         {"--no-browser", "extra"}};
  for (const auto& arguments : refused) {
    LaunchedProgram program(arguments);
    if (underWine()) {
      auto driver = launchCommand();
      driver.back() = std::getenv("PELLOQUIN_MSGBOX_DRIVER");
      driver.push_back("Pelloquin");
      // Found and left up: the program waits for it, so whatever it holds now
      // it holds while the user reads the box.
      std::vector<std::string> findBox = driver;
      findBox.insert(findBox.end(), {"20000", "--leave"});
      int driverExit = -1;
      EXPECT_EQ(runToEnd(findBox, 30s, &driverExit),
                "Use Pelloquin.exe without extra arguments.\n");
      ASSERT_EQ(driverExit, 0) << "no message box appeared";
      std::set<unsigned long> listening = listeningSocketInodes();
      for (unsigned long inode : socketInodesOf(program.pid())) {
        EXPECT_EQ(listening.count(inode), 0u) << "a listener is open";
      }
      std::string text = runToEnd(driver, 20s, &driverExit);
      EXPECT_EQ(driverExit, 0) << "the message box went away by itself";
      EXPECT_EQ(text, "Use Pelloquin.exe without extra arguments.\n");
    }
    EXPECT_EQ(program.waitExit(20s), 0);
    if (!underWine()) {
      EXPECT_EQ(program.standardError(), "Pelloquin: Use Pelloquin.exe without extra arguments.\n");
    }
    EXPECT_EQ(program.readMore(100ms), "");
  }
}

// Real-time runs of the idle watch, through the program with short limits
// (tests/support/idle_host.cpp: 10 seconds before a page, 2 after, a tick
// every 250 ms); the exact bounds are unit-tested on a fake clock.
TEST(IdleExit, EndsByItselfWithoutAPageAndSoonAfterTheLastPageCloses) {
  std::vector<std::string> host = launchCommand();
  ASSERT_NE(std::getenv("PELLOQUIN_IDLE_HOST"), nullptr);
  host.back() = std::getenv("PELLOQUIN_IDLE_HOST");
  const std::vector<std::string> arguments = {"10", "2", "250", "--no-browser"};
  auto launched = std::chrono::steady_clock::now();
  LaunchedProgram withoutPage(arguments, host), withPage(arguments, host);
  auto address = parseAddress(withPage.readLine(30s).value_or(""));
  ASSERT_TRUE(address.has_value());
  ASSERT_TRUE(parseAddress(withoutPage.readLine(30s).value_or("")).has_value());
  auto presence = std::make_unique<RawConnection>(address->port);
  ASSERT_TRUE(presence->send("GET /api/presence HTTP/1.1\r\nHost: " + address->host +
                             "\r\nX-Pelloquin-Session: " + address->key + "\r\n\r\n"));

  // No page: it ends once 10 whole seconds have passed since its start.
  ASSERT_EQ(withoutPage.waitExit(90s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - launched, 9s);
  // The page kept the other one running past that limit.
  ASSERT_FALSE(withPage.waitExit(0ms).has_value());

  // Once the page has closed, the shorter limit holds: 2 whole seconds, well
  // short of the 10 that a launch whose page no tick saw would wait.
  presence.reset();
  auto closed = std::chrono::steady_clock::now();
  ASSERT_EQ(withPage.waitExit(90s), 0);
  auto elapsed = std::chrono::steady_clock::now() - closed;
  EXPECT_GE(elapsed, 1s);
  EXPECT_LT(elapsed, 9s);
}

}  // namespace
}  // namespace pelloquin::test_support
