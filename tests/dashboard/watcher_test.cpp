#include "dashboard/watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "dashboard/known_readings.h"
#include "support/wait.h"

namespace pelloquin {
namespace {

using namespace std::chrono_literals;
using test_support::waitFor;

// The watcher over stand-in tools whose remaining percent the test sets; each
// read ends in the known readings as the dashboard's do.
class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    known.setListener([this](std::string_view tool, const View& view) {
      if (watcher) watcher->known(tool, view);
    });
  }
  void TearDown() override {
    if (watcher) watcher->stop();
  }

  void start(WatchTimes times, bool active = true) {
    watcher.emplace(WatcherOptions{
        .tools = {"claude", "codex"},
        .read = [this](const std::string& tool, const Context& ctx) -> std::optional<View> {
          ++started;
          if (blockReads) ctx.wait();
          View view = viewOf(tool);
          {
            std::lock_guard lock(mutex);
            ++reads[tool];
          }
          known.record(tool, view);
          return view;
        },
        .clock = [this] { return unixNow() + offset.load(); },
        .times = times,
        .told =
            [this](const std::vector<Crossing>& crossings) {
              std::lock_guard lock(mutex);
              told.insert(told.end(), crossings.begin(), crossings.end());
            },
        .active = active});
    watcher->start();
  }

  View viewOf(const std::string& tool) {
    std::lock_guard lock(mutex);
    return View{
        .reading = {
            .state = ReadingState::Ready,
            .rows = {{.label = "5-hour limit", .remaining = remaining[tool], .resetsAt = resetsAt}},
            .checkedAt = unixNow() + offset.load() + ++tick}};
  }
  int readsOf(const std::string& tool) {
    std::lock_guard lock(mutex);
    return reads[tool];
  }
  std::vector<Crossing> crossings() {
    std::lock_guard lock(mutex);
    return told;
  }

  ProviderRegistry registry{{"claude", {"claude", nullptr, "Claude Code"}},
                            {"codex", {"codex", nullptr, "Codex"}}};
  KnownReadings known{registry};
  std::mutex mutex;
  std::map<std::string, double> remaining{{"claude", 60}, {"codex", 60}};
  std::map<std::string, int> reads;
  std::vector<Crossing> told;
  std::int64_t tick = 0;  // keeps each view newer than the last
  std::int64_t resetsAt = 0;
  std::atomic<std::int64_t> offset{0};
  bool blockReads = false;
  std::atomic<int> started{0};
  std::optional<Watcher> watcher;
};

TEST_F(WatcherTest, ReadsEveryToolAtStartAndClaudeAgainWhenItsReportChanges) {
  start({.every = 300, .atLeast = 60});
  ASSERT_TRUE(waitFor([&] { return readsOf("claude") == 1 && readsOf("codex") == 1; }, 20s));
  offset += 60;
  watcher->reportChanged("claude");
  ASSERT_TRUE(waitFor([&] { return readsOf("claude") == 2; }, 20s));
  watcher->stop();
  EXPECT_EQ(readsOf("codex"), 1);  // not due: its report did not change
}

TEST_F(WatcherTest, APagesReadTellsItsCrossingsAndCountsAsTheToolsRead) {
  start({.every = 300, .atLeast = 60}, /*active=*/false);
  known.record("codex", viewOf("codex"));  // a page reads Codex: the program's first reading
  {
    std::lock_guard lock(mutex);
    remaining["codex"] = 0;
  }
  known.record("codex", viewOf("codex"));
  ASSERT_TRUE(waitFor([&] { return !crossings().empty(); }, 20s));
  ASSERT_EQ(crossings().size(), 1u);
  EXPECT_EQ(crossings()[0].tool, "codex");
  EXPECT_EQ(crossings()[0].kind, CrossingKind::Reached);

  // Once a page is present it reads what no read has covered: Claude alone.
  watcher->setActive(true);
  ASSERT_TRUE(waitFor([&] { return readsOf("claude") == 1; }, 20s));
  watcher->stop();
  EXPECT_EQ(readsOf("codex"), 0);
}

TEST_F(WatcherTest, AReachedLimitResetsOnceAndIsReadAgainRightAfter) {
  {
    std::lock_guard lock(mutex);
    remaining["codex"] = 0;
    resetsAt = unixNow() + 60;
  }
  start({.every = 300, .atLeast = 0, .afterReset = 0});
  ASSERT_TRUE(waitFor([&] { return readsOf("codex") == 1; }, 20s));
  {
    std::lock_guard lock(mutex);
    resetsAt = 0;  // the next window, with room again and no known reset
    remaining["codex"] = 100;
  }
  // Its known reset time passes.
  offset += 60;
  watcher->reportChanged("nonesuch");  // wakes it: the clock jumped
  ASSERT_TRUE(waitFor([&] { return readsOf("codex") == 2; }, 20s));
  ASSERT_TRUE(waitFor([&] { return !crossings().empty(); }, 20s));
  watcher->stop();
  ASSERT_EQ(crossings().size(), 1u);  // the reset, and no new crossing on the reread
  EXPECT_EQ(crossings()[0].kind, CrossingKind::Reset);
  EXPECT_EQ(readsOf("claude"), 2);  // its window reset at the same time
}

TEST_F(WatcherTest, StoppingCutsAReadShort) {
  blockReads = true;
  start({});
  ASSERT_TRUE(waitFor([&] { return started > 0; }, 20s));
  watcher->stop();  // returns: the read's context ended
  EXPECT_EQ(readsOf("claude"), 1);
}

}  // namespace
}  // namespace pelloquin
