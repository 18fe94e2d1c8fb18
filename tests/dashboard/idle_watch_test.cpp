#include "dashboard/idle_watch.h"

#include <gtest/gtest.h>

#include <functional>

#include "dashboard/dashboard.h"

namespace pelloquin {
namespace {

// Drives the idle watch tick by tick on a fake clock: each tick advances the
// clock by two seconds and first runs whatever the script does at that second.
struct IdleScenario {
  std::int64_t start = 1'800'000'000;
  std::int64_t now = start;
  std::function<void(std::int64_t elapsed)> atTick = [](std::int64_t) {};
  int maxTicks = 1000;

  // Seconds after launch at which the watch stopped the server, or -1.
  std::int64_t run() {
    Dashboard dashboard(DashboardOptions{.host = "127.0.0.1:1",
                                         .key = "k",
                                         .providers = {},
                                         .installed = [](std::string_view) { return false; },
                                         .clock = [this] { return now; }});
    dashboard.activity();  // launch
    current = &dashboard;
    int ticks = 0;
    std::int64_t stoppedAt = -1;
    runIdleWatch(dashboard, IdleWatchOptions{.nextTick =
                                                 [&] {
                                                   if (++ticks > maxTicks) return false;
                                                   now += 2;
                                                   atTick(now - start);
                                                   return true;
                                                 },
                                             .stopServer = [&] { stoppedAt = now - start; }});
    return stoppedAt;
  }

  Dashboard* current = nullptr;
};

TEST(IdleWatch, WithoutAnyPageStopsOnceTwoMinutesHavePassed) {
  IdleScenario scenario;
  EXPECT_EQ(scenario.run(), 120);
}

TEST(IdleWatch, ApiRequestsBeforeAnyPagePushTheTwoMinuteLimit) {
  IdleScenario scenario;
  scenario.atTick = [&](std::int64_t elapsed) {
    if (elapsed == 100) scenario.current->activity();
  };
  EXPECT_EQ(scenario.run(), 220);
}

TEST(IdleWatch, AfterAPageWasSeenStopsTwelveSecondsAfterItLeft) {
  // A presence stream is open from second 10 to second 3601 (an hour).
  std::optional<HttpOutcome> stream;
  IdleScenario scenario;
  scenario.atTick = [&](std::int64_t elapsed) {
    if (elapsed == 10)
      stream = scenario.current->handle(
          HttpRequest{.method = "GET",
                      .target = "/api/presence",
                      .headers = {{"Host", "127.0.0.1:1"}, {"X-Pelloquin-Session", "k"}}});
    if (elapsed == 3602) {
      scenario.now -= 1;  // the page closes at an odd second, between two ticks
      stream.reset();
      scenario.now += 1;
    }
  };
  scenario.maxTicks = 5000;
  std::int64_t stopped = scenario.run();
  EXPECT_EQ(stopped, 3614);  // idle 13 s at the first tick with idle >= 12
}

TEST(IdleWatch, AfterAPageWasSeenRequestsAloneKeepItRunningUntilAGap) {
  std::optional<HttpOutcome> stream;
  IdleScenario scenario;
  HttpRequest tools{.method = "GET",
                    .target = "/api/tools",
                    .headers = {{"Host", "127.0.0.1:1"}, {"X-Pelloquin-Session", "k"}}};
  scenario.atTick = [&](std::int64_t elapsed) {
    if (elapsed == 4) {
      stream = scenario.current->handle(
          HttpRequest{.method = "GET", .target = "/api/presence", .headers = tools.headers});
    }
    if (elapsed == 8) stream.reset();
    if (elapsed > 8 && elapsed <= 100 && elapsed % 10 == 0) scenario.current->handle(tools);
  };
  EXPECT_EQ(scenario.run(), 112);
}

TEST(IdleWatch, StreamOpenedAndClosedBetweenTicksDoesNotCountAsAPage) {
  IdleScenario scenario;
  scenario.atTick = [&](std::int64_t elapsed) {
    if (elapsed == 20) {
      auto stream = scenario.current->handle(
          HttpRequest{.method = "GET",
                      .target = "/api/presence",
                      .headers = {{"Host", "127.0.0.1:1"}, {"X-Pelloquin-Session", "k"}}});
    }
  };
  EXPECT_EQ(scenario.run(), 140);  // still the two-minute limit, from its end
}

TEST(IdleWatch, ReturnsWithoutStoppingWhenServingEnds) {
  IdleScenario scenario;
  scenario.maxTicks = 3;
  EXPECT_EQ(scenario.run(), -1);
}

}  // namespace
}  // namespace pelloquin
