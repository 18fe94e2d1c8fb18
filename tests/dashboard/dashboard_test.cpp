#include "dashboard/dashboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "dashboard/http_server.h"
#include "support/gate_cases.h"
#include "support/raw_http.h"
#include "support/socket_probe.h"
#include "support/wait.h"

namespace pelloquin {
namespace {

using namespace std::chrono_literals;
using test_support::RawConnection;
using test_support::RawResponse;
using test_support::sendRaw;
using test_support::waitFor;

const std::string kKey = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";

// A provider that waits until released (or its context ends), so tests can
// hold a usage request open.
struct HeldProvider {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls = 0;
  std::promise<Error> ended;

  Provider provider() {
    return [this](const Context& ctx) {
      ++calls;
      while (released.wait_for(5ms) != std::future_status::ready && !ctx.done()) {
      }
      if (ctx.done()) {
        ended.set_value(ctx.err());
        return Reading{.state = ReadingState::Error};
      }
      ended.set_value(Error());
      return Reading{.state = ReadingState::Ready,
                     .account = "a",
                     .rows = {{.label = "Weekly limit", .remaining = 40}}};
    };
  }
};

class DashboardServer : public ::testing::Test {
 protected:
  void start(ProviderRegistry providers = {}, HttpServerOptions serverOptions = {},
             std::chrono::milliseconds usageDeadline = 13s, HttpHandler* handler = nullptr) {
    auto listening = HttpServer::listenOnLoopback(serverOptions);
    ASSERT_TRUE(listening.ok()) << listening.error().message();
    server = std::move(listening).value();
    host = server->hostText();
    port = static_cast<unsigned short>(std::stoi(host.substr(host.find(':') + 1)));
    if (providers.empty()) {
      Provider missing = [](const Context&) { return Reading{.state = ReadingState::Missing}; };
      providers = {{"antigravity", {"agy", missing}},
                   {"claude", {"claude", missing}},
                   {"codex", {"codex", missing}}};
    }
    dashboard.emplace(DashboardOptions{.host = host,
                                       .key = kKey,
                                       .providers = std::move(providers),
                                       .installed = installed,
                                       .program = program,
                                       .clock = [this] { return now.load(); },
                                       .usageDeadline = usageDeadline,
                                       .presenceInterval = 100ms});
    server->serve(handler ? *handler : *dashboard, end);
  }

  void TearDown() override {
    if (server) server->stop();
    server.reset();
  }

  std::string get(const std::string& path, bool withKey = true) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" +
           (withKey ? "X-Pelloquin-Session: " + kKey + "\r\n" : "") + "\r\n";
  }

  std::function<bool(std::string_view)> installed = [](std::string_view) { return false; };
  std::string program;  // none: the answer names no program
  std::atomic<std::int64_t> now{1'800'000'000};
  std::optional<Dashboard> dashboard;  // outlives the server
  std::unique_ptr<HttpServer> server;
  ServingEnd end;
  std::string host;
  unsigned short port = 0;
};

TEST_F(DashboardServer, GateRefusesAndAcceptsEachRequestAsExpected) {
  start();
  for (const auto& c : test_support::gateCases()) {
    std::string request = test_support::fillGateRequest(c.request, host, kKey);
    RawResponse response = sendRaw(port, request, request.starts_with("HEAD"));
    EXPECT_EQ(response.status, c.status) << c.name;
    if (!c.body.empty() || c.status != 200) {
      EXPECT_EQ(response.body, test_support::fillGateBody(c.body, "")) << c.name;
    }
    EXPECT_EQ(response.headers["x-frame-options"], "DENY") << c.name;
    EXPECT_EQ(response.headers["cache-control"], "no-store") << c.name;
    EXPECT_EQ(response.headers["referrer-policy"], "no-referrer") << c.name;
    EXPECT_EQ(response.headers["x-content-type-options"], "nosniff") << c.name;
    EXPECT_EQ(response.headers["cross-origin-resource-policy"], "same-origin") << c.name;
    EXPECT_TRUE(response.headers["content-security-policy"].starts_with("default-src 'none';"))
        << c.name;
    if (c.status == 403 || c.status == 404) {
      EXPECT_EQ(response.headers["content-type"], "text/plain; charset=utf-8") << c.name;
    }
    EXPECT_EQ(response.body.find(kKey), std::string::npos) << c.name;
  }
}

TEST_F(DashboardServer, ServesThePageFilesWithTheirTypes) {
  start();
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/", "text/html; charset=utf-8"},
               {"/index.html", "text/html; charset=utf-8"},
               {"/main.js", "text/javascript; charset=utf-8"},
               {"/styles.css", "text/css; charset=utf-8"},
               {"/favicon.ico", "image/png"},
               {"/pelloquin.png", "image/png"}};
  for (const Case& c : cases) {
    RawResponse response = sendRaw(port, get(c.path, false));
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.headers["content-type"], c.type) << c.path;
    EXPECT_FALSE(response.body.empty()) << c.path;
  }
  EXPECT_EQ(sendRaw(port, get("/favicon.ico", false)).body.substr(1, 3), "PNG");
}

// The page is a module script that imports others: every module that the
// page names or that a module imports is built in and served as JavaScript,
// and nothing names a module that is not there.
TEST_F(DashboardServer, ServesEveryModuleThePageLoads) {
  start();
  const std::regex named(R"re((?:src|href)="([a-z]+\.js)"|from "\./([a-z]+\.js)")re");
  std::vector<std::string> pending{"/"};
  std::set<std::string> seen;
  while (!pending.empty()) {
    std::string path = pending.back();
    pending.pop_back();
    RawResponse response = sendRaw(port, get(path, false));
    ASSERT_EQ(response.status, 200) << path;
    ASSERT_FALSE(response.body.empty()) << path;
    if (path != "/") {
      EXPECT_EQ(response.headers["content-type"], "text/javascript; charset=utf-8") << path;
    }
    for (std::sregex_iterator it(response.body.begin(), response.body.end(), named), end; it != end;
         ++it) {
      std::string module = "/" + ((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
      if (seen.insert(module).second) pending.push_back(module);
    }
  }
  EXPECT_TRUE(seen.contains("/main.js"));
  EXPECT_GT(seen.size(), 2u) << "the entry module imports the others";
}

TEST_F(DashboardServer, ToolsAnswerNamesTheInstalledToolsAndThisProgramsPath) {
  installed = [](std::string_view command) { return command == "agy" || command == "claude"; };
  program = "C:\\Users\\Zo\u00eb & \"Co\"\\Pelloquin\\Pelloquin.exe";
  start();
  RawResponse response = sendRaw(port, get("/api/tools"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers["content-type"], "application/json");
  EXPECT_EQ(response.body,
            "{\"antigravity\":true,\"claude\":true,\"codex\":false,"
            "\"program\":\"C:\\\\Users\\\\Zo\u00eb \\u0026 \\\"Co\\\"\\\\Pelloquin\\\\"
            "Pelloquin.exe\"}\n");
  // Behind the session check like the rest of the API: the path is not for other pages.
  EXPECT_EQ(sendRaw(port, get("/api/tools", false)).body, "Reopen Pelloquin\n");
}

TEST_F(DashboardServer, GlanceShowsWhatEveryReadLeftWithoutRunningATool) {
  HeldProvider codex;
  std::atomic<int> claudeCalls = 0;
  Provider claude = [&](const Context&) {
    ++claudeCalls;
    return Reading{.state = ReadingState::Ready,
                   .account = "a",
                   .rows = {{.label = "5-hour limit", .remaining = 12.5, .resetsAt = 1800006680},
                            {.label = "Weekly limit", .remaining = 70}}};
  };
  start({{"codex", {"codex", codex.provider()}}, {"claude", {"claude", claude}}});
  EXPECT_EQ(sendRaw(port, get("/api/glance", false)).body, "Reopen Pelloquin\n");
  RawResponse unread = sendRaw(port, get("/api/glance"));
  EXPECT_EQ(unread.status, 200);
  EXPECT_EQ(unread.headers["content-type"], "application/json");
  EXPECT_EQ(unread.body, "{\"tools\":[{\"id\":\"claude\"},{\"id\":\"codex\"}]}\n");

  // A page's read and the watcher's share one `running` set: while the page
  // reads Codex, the watcher's read of it does not start a second run.
  auto page =
      std::async(std::launch::async, [&] { return sendRaw(port, get("/api/usage/codex")); });
  ASSERT_TRUE(waitFor([&] { return codex.calls > 0; }, 20s));
  EXPECT_FALSE(dashboard->read("codex", Context::background()).has_value());
  EXPECT_FALSE(dashboard->read("nonesuch", Context::background()).has_value());
  now += 5;
  std::optional<View> watched = dashboard->read("claude", Context::background());
  ASSERT_TRUE(watched.has_value());
  EXPECT_EQ(watched->reading.checkedAt, now.load());
  codex.release.set_value();
  EXPECT_EQ(page.get().status, 200);
  EXPECT_EQ(codex.calls, 1);

  EXPECT_EQ(
      sendRaw(port, get("/api/glance")).body,
      "{\"tools\":[{\"id\":\"claude\",\"state\":\"ready\",\"checkedAt\":1800000005,"
      "\"level\":\"low\",\"lowest\":{\"label\":\"5-hour limit\",\"remaining\":12.5,"
      "\"resetsAt\":1800006680,\"level\":\"low\"}},{\"id\":\"codex\",\"state\":\"ready\","
      "\"checkedAt\":1800000005,\"lowest\":{\"label\":\"Weekly limit\",\"remaining\":40}}]}\n");
  EXPECT_EQ(claudeCalls, 1);  // the glance itself runs nothing
}

TEST(KnownReadings, AnOlderViewNeverReplacesANewerOne) {
  ProviderRegistry registry{{"codex", {"codex", nullptr, "Codex"}}};
  KnownReadings known(registry);
  std::vector<std::int64_t> heard;
  known.setListener([&](std::string_view tool, const View& view) {
    EXPECT_EQ(tool, "codex");
    heard.push_back(view.reading.checkedAt);
  });
  for (std::int64_t at : {20, 10, 20, 30}) {
    known.record("codex", View{.reading = {.state = ReadingState::Ready, .checkedAt = at}});
  }
  known.record("unknown", View{});
  ASSERT_EQ(known.all().size(), 1u);
  EXPECT_EQ(known.all()[0].name, "Codex");
  EXPECT_EQ(known.all()[0].view->reading.checkedAt, 30);
  EXPECT_EQ(heard, (std::vector<std::int64_t>{20, 10, 20, 30}));
}

TEST_F(DashboardServer, RefusedApiRequestDoesNotCountAsActivity) {
  start();
  dashboard->activity();
  std::int64_t before = dashboard->lastActivity();
  now += 50;
  EXPECT_EQ(sendRaw(port, get("/api/tools", false)).status, 403);
  EXPECT_EQ(dashboard->lastActivity(), before);
  EXPECT_EQ(sendRaw(port, get("/api/tools")).status, 200);
  EXPECT_EQ(dashboard->lastActivity(), now.load());
}

TEST_F(DashboardServer, SecondUsageRequestForTheSameToolGets429WhileOthersRun) {
  HeldProvider codex;
  Provider claude = [](const Context&) { return Reading{.state = ReadingState::SignedOut}; };
  start({{"codex", {"codex", codex.provider()}}, {"claude", {"claude", claude}}});

  auto first =
      std::async(std::launch::async, [&] { return sendRaw(port, get("/api/usage/codex")); });
  ASSERT_TRUE(waitFor([&] { return codex.calls > 0; }, 20s));

  RawResponse second = sendRaw(port, get("/api/usage/codex"));
  EXPECT_EQ(second.status, 429);
  EXPECT_EQ(second.body, "");
  EXPECT_EQ(second.headers.count("content-type"), 0u);  // a bare status claims no type
  EXPECT_EQ(second.headers["x-frame-options"], "DENY");
  RawResponse other = sendRaw(port, get("/api/usage/claude"));
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, "{\"state\":\"signedOut\",\"checkedAt\":1800000000}\n");

  codex.release.set_value();
  RawResponse answered = first.get();
  EXPECT_EQ(answered.status, 200);
  EXPECT_TRUE(answered.body.starts_with(
      "{\"state\":\"ready\",\"rows\":[{\"label\":\"Weekly limit\",\"remaining\":40}],"
      "\"checkedAt\":1800000000,\"accountTag\":\""))
      << answered.body;
  // Accepted again once the first answer is written through (the mark is
  // released after the write completes, which may trail the client's read).
  int again = 0;
  EXPECT_TRUE(
      waitFor([&] { return (again = sendRaw(port, get("/api/usage/codex")).status) != 429; }, 20s));
  EXPECT_EQ(again, 200);
}

TEST_F(DashboardServer, ClientThatGoesAwayCancelsTheProviderAtOnce) {
  HeldProvider codex;
  start({{"codex", {"codex", codex.provider()}}});
  auto ended = codex.ended.get_future();
  {
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(get("/api/usage/codex")));
    ASSERT_TRUE(waitFor([&] { return codex.calls > 0; }, 20s));
  }
  ASSERT_EQ(ended.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(ended.get().is(Context::cancelledError()));
}

TEST_F(DashboardServer, UsageDeadlineEndsASlowProviderWithItsReading) {
  HeldProvider codex;
  start({{"codex", {"codex", codex.provider()}}}, {}, 200ms);
  auto ended = codex.ended.get_future();
  RawResponse response = sendRaw(port, get("/api/usage/codex"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "{\"state\":\"error\",\"checkedAt\":1800000000}\n");
  EXPECT_TRUE(ended.get().is(Context::deadlineError()));
}

TEST_F(DashboardServer, ProviderThatThrowsAnswersError) {
  Provider throwing = [](const Context&) -> Reading { throw std::runtime_error("bad"); };
  start({{"codex", {"codex", throwing}}});
  EXPECT_EQ(sendRaw(port, get("/api/usage/codex")).body,
            "{\"state\":\"error\",\"checkedAt\":1800000000}\n");
}

TEST_F(DashboardServer, PresenceStreamSendsDotsAndCountsItselfWhileOpen) {
  start();
  auto connection = std::make_unique<RawConnection>(port);
  ASSERT_TRUE(connection->send(get("/api/presence")));
  std::string received;
  for (int i = 0; i < 50 && received.find(".\n") == std::string::npos; ++i) {
    received += connection->receive(100ms).value_or("");
  }
  EXPECT_NE(received.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_NE(received.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_NE(received.find("2\r\n.\n\r\n"), std::string::npos)
      << received;  // the first dot, at once
  EXPECT_EQ(dashboard->activeStreams(), 1);
  std::string later = connection->receive(1s).value_or("");
  EXPECT_NE(later.find(".\n"), std::string::npos);  // another one after the interval
  now += 7;
  connection.reset();  // the page goes away
  EXPECT_TRUE(waitFor([&] { return dashboard->activeStreams() == 0; }, 10s));
  EXPECT_EQ(dashboard->lastActivity(), now.load());
}

TEST_F(DashboardServer, OversizedHeaderIsRefusedBeforeTheHandler) {
  HeldProvider codex;
  start({{"codex", {"codex", codex.provider()}}});
  std::string big = "GET /api/usage/codex HTTP/1.1\r\nHost: " + host +
                    "\r\nX-Pelloquin-Session: " + kKey + "\r\nX-Filler: " + std::string(8200, 'a') +
                    "\r\n\r\n";
  EXPECT_EQ(sendRaw(port, big).status, 431);
  EXPECT_EQ(codex.calls, 0);
  std::string fits =
      "GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Filler: " + std::string(7900, 'a') + "\r\n\r\n";
  EXPECT_EQ(sendRaw(port, fits).status, 200);
}

TEST_F(DashboardServer, SlowHeaderAndIdleKeepAliveConnectionsAreClosed) {
  start({}, HttpServerOptions{.headerTimeout = 300ms, .idleTimeout = 500ms});
  RawConnection trickler(port);
  std::string request = get("/", false);
  bool closed = false;
  for (std::size_t i = 0; i < request.size() - 2 && !closed; ++i) {
    closed = !trickler.send(request.substr(i, 1)) || trickler.closedWithin(60ms);
  }
  EXPECT_TRUE(closed || trickler.closedWithin(1s));

  RawConnection idle(port);
  ASSERT_TRUE(idle.send(get("/", false)));
  EXPECT_NE(idle.receive(1s).value_or("").find("200 OK"), std::string::npos);
  EXPECT_FALSE(idle.closedWithin(200ms));  // kept alive for a while
  EXPECT_TRUE(idle.closedWithin(10s));
}

TEST_F(DashboardServer, ManyIdleConnectionsDoNotKeepANewClientWaiting) {
  start();
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 500; ++i) idle.push_back(std::make_unique<RawConnection>(port));
  EXPECT_EQ(sendRaw(port, get("/api/tools"), false, 5s).status, 200);
}

TEST_F(DashboardServer, StopClosesStreamsAndCancelsRunningProviders) {
  HeldProvider codex;
  start({{"codex", {"codex", codex.provider()}}});
  auto ended = codex.ended.get_future();
  RawConnection stream(port), usage(port);
  ASSERT_TRUE(stream.send(get("/api/presence")));
  ASSERT_TRUE(usage.send(get("/api/usage/codex")));
  ASSERT_TRUE(waitFor([&] { return codex.calls > 0 && dashboard->activeStreams() > 0; }, 20s));
  server->stop();
  EXPECT_TRUE(stream.closedWithin(10s));
  EXPECT_TRUE(usage.closedWithin(10s));
  EXPECT_TRUE(ended.get().is(Context::cancelledError()));
  EXPECT_EQ(dashboard->activeStreams(), 0);
  EXPECT_TRUE(end.waitUntil(std::chrono::steady_clock::now() + 10s));
}

TEST_F(DashboardServer, ListenerAndConnectionSocketsAreNotInheritable) {
  start();
  RawConnection client(port);  // the client's own socket has a different local port
  ASSERT_TRUE(client.send(get("/", false)));
  ASSERT_FALSE(client.receive(2s).value_or("").empty());
  test_support::SocketProbe probe = test_support::probeSocketsOnPort(port);
  EXPECT_EQ(probe.found, 2);  // the listener and the accepted connection
  EXPECT_EQ(probe.inheritable, 0);
}

TEST(ServingEnd, KeepsTheFirstReportAndItsError) {
  ServingEnd end;
  EXPECT_FALSE(end.ended());
  EXPECT_FALSE(end.waitUntil(std::chrono::steady_clock::now()));
  end.put(Error::make("serving failed: out of memory"));
  end.put(Error());
  EXPECT_TRUE(end.ended());
  EXPECT_TRUE(end.waitUntil(std::chrono::steady_clock::now()));
  EXPECT_EQ(end.result().message(), "serving failed: out of memory");
}

// Counts the HTTP responses in what a connection received.
int responsesIn(const std::string& received) {
  int count = 0;
  for (std::size_t at = received.find("HTTP/1."); at != std::string::npos;
       at = received.find("HTTP/1.", at + 1)) {
    ++count;
  }
  return count;
}

// Everything a connection receives until the server closes it (or 10 s pass).
std::string untilClosed(RawConnection& connection) {
  std::string all;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<std::string> more = connection.receive(200ms);
    if (!more) return all;
    all += *more;
  }
  return all + "(still open)";
}

TEST_F(DashboardServer, TransferEncodingIsRefusedWith400AndItsBodyNeverReadAsARequest) {
  start();
  // Each body holds a whole second request, which must never be answered.
  const std::string smuggled = get("/api/tools");
  struct Case {
    const char* coding;
    std::string body;
  };
  const Case cases[] = {
      {"chunked", "5\r\nhello\r\n0\r\n\r\n" + smuggled},
      {"gzip", smuggled},
      {"chunked, identity", smuggled},
      {"identity", smuggled},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    ASSERT_TRUE(connection.send("GET / HTTP/1.1\r\nHost: " + host +
                                "\r\nTransfer-Encoding: " + c.coding + "\r\n\r\n" + c.body));
    std::string received = untilClosed(connection);
    EXPECT_TRUE(received.starts_with("HTTP/1.1 400 ")) << c.coding << ": " << received;
    EXPECT_EQ(responsesIn(received), 1) << c.coding;
    EXPECT_EQ(received.find("(still open)"), std::string::npos) << c.coding;
  }
}

TEST_F(DashboardServer, RefusalsWith403Or404CloseTheConnection) {
  start();
  struct Case {
    std::string refused;
    const char* status;
  };
  const Case cases[] = {
      {get("/api/tools", false), "HTTP/1.1 403 "},
      {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 403 "},
      {get("/nothing-here", false), "HTTP/1.1 404 "},
      {get("/api/usage/nobody"), "HTTP/1.1 404 "},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(c.refused + get("/", false)));  // a second request pipelined behind
    std::string received = untilClosed(connection);
    EXPECT_TRUE(received.starts_with(c.status)) << received;
    EXPECT_EQ(responsesIn(received), 1) << c.status;
    EXPECT_EQ(received.find("(still open)"), std::string::npos) << c.status;
  }
  // An answered request keeps its connection for the next one.
  RawConnection kept(port);
  ASSERT_TRUE(kept.send(get("/", false) + get("/styles.css", false)));
  std::string both;
  EXPECT_TRUE(
      waitFor([&] { return responsesIn(both += kept.receive(200ms).value_or("")) == 2; }, 10s));
}

TEST_F(DashboardServer, PastTheConnectionLimitTheLongestIdleIsClosedButNeverAStreamOrAnAnswer) {
  HeldProvider codex;
  start({{"codex", {"codex", codex.provider()}}}, HttpServerOptions{.connectionLimit = 4});
  RawConnection stream(port), usage(port), older(port);
  ASSERT_TRUE(stream.send(get("/api/presence")));
  ASSERT_TRUE(usage.send(get("/api/usage/codex")));
  ASSERT_TRUE(waitFor([&] { return codex.calls > 0 && dashboard->activeStreams() > 0; }, 20s));
  ASSERT_TRUE(older.send(get("/", false)));  // answered, then idle
  ASSERT_NE(older.receive(5s).value_or("").find("200 OK"), std::string::npos);
  RawConnection newer(port);  // idle from the start, but for less long

  EXPECT_EQ(sendRaw(port, get("/api/tools"), false, 5s).status, 200);
  EXPECT_TRUE(older.closedWithin(5s));
  ASSERT_TRUE(newer.send(get("/", false)));  // still open, and served
  EXPECT_NE(newer.receive(5s).value_or("").find("200 OK"), std::string::npos);
  EXPECT_EQ(dashboard->activeStreams(), 1);
  EXPECT_NE(stream.receive(2s).value_or(""), "");
  codex.release.set_value();
  EXPECT_NE(usage.receive(10s).value_or("").find("200 OK"), std::string::npos);
}

TEST_F(DashboardServer, PastTheConnectionLimitWithNoneIdleANewClientIsClosedAtOnce) {
  HeldProvider codex;
  start({{"codex", {"codex", codex.provider()}}}, HttpServerOptions{.connectionLimit = 2});
  RawConnection stream(port), usage(port);
  ASSERT_TRUE(stream.send(get("/api/presence")));
  ASSERT_TRUE(usage.send(get("/api/usage/codex")));
  ASSERT_TRUE(waitFor([&] { return codex.calls > 0 && dashboard->activeStreams() > 0; }, 20s));

  RawConnection refused(port);
  refused.send(get("/api/tools"));      // may already fail: the server closes it at once
  EXPECT_EQ(untilClosed(refused), "");  // closed without an answer, not left waiting
  EXPECT_EQ(dashboard->activeStreams(), 1);
  codex.release.set_value();
  EXPECT_NE(usage.receive(10s).value_or("").find("200 OK"), std::string::npos);
}

TEST_F(DashboardServer, ThreeThousandIdleConnectionsStillLetANewClientIn) {
  ASSERT_TRUE(test_support::allowOpenFiles(8192)) << "this test needs 8192 open files";
  start();
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 3000; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  EXPECT_EQ(sendRaw(port, get("/api/tools"), false, 10s).status, 200);
  EXPECT_TRUE(idle.front()->closedWithin(5s));  // the longest idle made room
}

TEST_F(DashboardServer, ToolsAnswerAsksForEachRegisteredToolsCommand) {
  Provider missing = [](const Context&) { return Reading{.state = ReadingState::Missing}; };
  std::vector<std::string> asked;
  std::mutex askedMutex;
  installed = [&](std::string_view command) {
    std::lock_guard lock(askedMutex);
    asked.emplace_back(command);
    return command == "agy";
  };
  start({{"antigravity", {"agy", missing}}, {"codex", {"codex", missing}}});
  EXPECT_EQ(sendRaw(port, get("/api/tools")).body, "{\"antigravity\":true,\"codex\":false}\n");
  std::lock_guard lock(askedMutex);
  EXPECT_EQ(asked, (std::vector<std::string>{"agy", "codex"}));
}

TEST_F(DashboardServer, OneEmptyLineBeforeARequestLineIsIgnored) {
  start();
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent one after another
    std::vector<int> statuses;        // of the answers, in order
  };
  const Case cases[] = {
      {"before the first request", {"\r\n" + get("/", false)}, {200}},
      {"arriving a byte at a time", {"\r", "\n", get("/", false)}, {200}},
      {"between two pipelined requests",
       {get("/", false) + "\r\n" + get("/styles.css", false)},
       {200, 200}},
      {"two empty lines are not one", {"\r\n\r\n" + get("/", false)}, {400}},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    for (const std::string& piece : c.pieces) {
      ASSERT_TRUE(connection.send(piece)) << c.name;
      std::this_thread::sleep_for(20ms);  // so that each piece is likely read on its own
    }
    std::string received;
    waitFor(
        [&] {
          received += connection.receive(200ms).value_or("");
          return responsesIn(received) >= static_cast<int>(c.statuses.size());
        },
        10s);
    std::size_t at = 0;
    for (int status : c.statuses) {
      at = received.find("HTTP/1.1 ", at);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << received;
      EXPECT_EQ(received.substr(at + 9, 3), std::to_string(status)) << c.name;
      ++at;
    }
  }
}

namespace net = boost::asio;

// A key-less client that pipelines requests for the script and never reads,
// with a small receive buffer, so the server's answers stall in their write.
class StalledClient {
 public:
  StalledClient(net::io_context& ioc, unsigned short port, const std::string& host) : socket_(ioc) {
    boost::system::error_code ec;
    socket_.open(net::ip::tcp::v4(), ec);
    socket_.set_option(net::socket_base::receive_buffer_size(4096), ec);
    socket_.connect({net::ip::make_address_v4("127.0.0.1"), port}, ec);
    connected_ = !ec;
    std::string pipelined;
    for (int i = 0; i < 200; ++i)
      pipelined += "GET /styles.css HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    if (connected_) net::write(socket_, net::buffer(pipelined), ec);
  }

  bool connected() const { return connected_; }
  std::size_t unread() {
    boost::system::error_code ec;
    return socket_.available(ec);
  }

  // True once the server has ended the connection. Reads nothing (a read
  // would let the stalled answers through): a byte sent to a closed
  // connection is answered with a reset, which fails a later send.
  bool endedByServer() {
    boost::system::error_code ec;
    net::write(socket_, net::buffer("\r", 1), ec);
    return static_cast<bool>(ec);
  }

 private:
  net::ip::tcp::socket socket_;
  bool connected_ = false;
};

TEST_F(DashboardServer, AnAnswerTheClientNeverTakesEndsItsConnectionAtTheWriteDeadline) {
  start({}, HttpServerOptions{.writeTimeout = 300ms});
  net::io_context ioc;
  StalledClient stalled(ioc, port, host);
  ASSERT_TRUE(stalled.connected());
  EXPECT_TRUE(waitFor([&] { return stalled.endedByServer(); }, 20s));
}

TEST_F(DashboardServer, ClientsStalledInAWriteCannotLockOutAClientWithTheKey) {
  constexpr std::size_t kLimit = 8;
  start({}, HttpServerOptions{.connectionLimit = kLimit});  // the write deadline is far off
  net::io_context ioc;
  std::vector<std::unique_ptr<StalledClient>> stalled;
  for (std::size_t i = 0; i < kLimit; ++i) {
    stalled.push_back(std::make_unique<StalledClient>(ioc, port, host));
    ASSERT_TRUE(stalled.back()->connected()) << i;
  }
  // Every connection is taken by a client whose receive buffer is full.
  ASSERT_TRUE(waitFor(
      [&] {
        return std::ranges::all_of(stalled, [](auto& client) { return client->unread() >= 2048; });
      },
      20s));
  // Gives the server time to fill its own send buffers, so that every answer
  // is stuck in its write (without this the test could pass on a server that
  // evicts only idle connections, never on one that locks clients out).
  std::this_thread::sleep_for(1s);

  RawResponse answer = sendRaw(port, get("/api/tools"), false, 10s);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "{\"antigravity\":false,\"claude\":false,\"codex\":false}\n");
  EXPECT_TRUE(waitFor(
      [&] {
        return std::ranges::any_of(stalled, [](auto& client) { return client->endedByServer(); });
      },
      10s));
}

}  // namespace
}  // namespace pelloquin

namespace pelloquin {
namespace {

// Waits for the first dot of a presence stream.
bool firstDot(RawConnection& stream) {
  std::string received;
  return waitFor(
      [&] {
        received += stream.receive(100ms).value_or("");
        return received.find(".\n") != std::string::npos;
      },
      10s);
}

TEST_F(DashboardServer, PresenceStreamsPastTheirLimitCloseTheOldestAndLeaveRoomForRequests) {
  start({}, HttpServerOptions{.connectionLimit = 6, .presenceLimit = 3});
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 10; ++i) {
    streams.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(streams.back()->send(get("/api/presence"))) << i;
    ASSERT_TRUE(firstDot(*streams.back())) << i;  // open before the next one
  }
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(streams[i]->closedWithin(5s)) << i;
  for (int i = 7; i < 10; ++i) EXPECT_TRUE(firstDot(*streams[i])) << i;  // still dotting
  EXPECT_TRUE(waitFor([&] { return dashboard->activeStreams() == 3; }, 10s));
  EXPECT_EQ(sendRaw(port, get("/api/tools"), false, 5s).status, 200);
}

// Blocks the I/O thread on a request for "/hold" until released, so that new
// connections queue unaccepted; any other request goes to the dashboard.
class HoldingHandler final : public HttpHandler {
 public:
  explicit HoldingHandler(std::optional<Dashboard>& dashboard) : dashboard_(dashboard) {}
  HttpOutcome handle(const HttpRequest& request) override {
    if (request.target == "/hold") {
      holding_.set_value();
      released_.wait();
    }
    return dashboard_->handle(request);
  }
  std::future<void> holding() { return holding_.get_future(); }
  void release() { release_.set_value(); }

 private:
  std::optional<Dashboard>& dashboard_;
  std::promise<void> holding_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

TEST_F(DashboardServer, ClientsThatResetBeforeTheyAreAcceptedDoNotStallTheListener) {
  HoldingHandler holder(dashboard);
  // A back-off far longer than the wait below: a listener that took these
  // failures for running out of descriptors would keep the new client out.
  start({}, HttpServerOptions{.acceptBackOff = 120s}, 13s, &holder);
  RawConnection held(port);
  ASSERT_TRUE(held.send(get("/hold", false)));
  std::future<void> holding = holder.holding();
  ASSERT_EQ(holding.wait_for(20s), std::future_status::ready);

  net::io_context ioc;
  for (int i = 0; i < 200; ++i) {
    net::ip::tcp::socket client(ioc);
    boost::system::error_code ec;
    client.connect({net::ip::make_address_v4("127.0.0.1"), port}, ec);
    ASSERT_FALSE(ec) << i << ": " << ec.message();
    client.set_option(net::socket_base::linger(true, 0), ec);
    client.close(ec);  // a reset, before the server could accept it
  }
  holder.release();
  EXPECT_NE(held.receive(10s).value_or("").find("404"), std::string::npos);
  EXPECT_EQ(sendRaw(port, get("/api/tools"), false, 20s).status, 200);
  server->stop();  // before the handler goes
}

}  // namespace
}  // namespace pelloquin
