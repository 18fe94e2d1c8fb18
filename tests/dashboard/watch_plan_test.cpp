#include "dashboard/watch_plan.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

constexpr std::int64_t kPlanStart = 1797680000;
using Tools = std::vector<std::string>;

View readyUntil(std::int64_t resetsAt) {
  return View{
      .reading = {.state = ReadingState::Ready,
                  .rows = {{.label = "5-hour limit", .remaining = 40, .resetsAt = resetsAt}}}};
}

class WatchPlanTest : public ::testing::Test {
 protected:
  WatchTimes times{.first = 3, .every = 300, .atLeast = 60, .afterReset = 5};
  WatchPlan plan{{"claude", "codex"}, times, kPlanStart - 3};
};

TEST_F(WatchPlanTest, ReadsEveryToolShortlyAfterStartThenOnItsCalmSchedule) {
  EXPECT_TRUE(plan.due(kPlanStart - 1).empty());
  EXPECT_EQ(plan.nextDue(kPlanStart - 3), kPlanStart);
  EXPECT_EQ(plan.due(kPlanStart), (Tools{"claude", "codex"}));
  plan.read("claude", nullptr, kPlanStart);
  plan.read("codex", nullptr, kPlanStart + 10);
  EXPECT_TRUE(plan.due(kPlanStart + 299).empty());
  EXPECT_EQ(plan.nextDue(kPlanStart + 20), kPlanStart + 300);
  EXPECT_EQ(plan.due(kPlanStart + 300), Tools{"claude"});
  // A page's read of Codex counts: its turn moves on.
  plan.read("codex", nullptr, kPlanStart + 305);
  EXPECT_EQ(plan.due(kPlanStart + 310), Tools{"claude"});
  EXPECT_EQ(plan.due(kPlanStart + 605), (Tools{"claude", "codex"}));
}

TEST_F(WatchPlanTest, ReadsAgainRightAfterAKnownResetButNeverInQuickSuccession) {
  View soon = readyUntil(kPlanStart + 100);
  plan.read("claude", nullptr, kPlanStart);
  plan.read("codex", &soon, kPlanStart);
  EXPECT_EQ(plan.nextDue(kPlanStart), kPlanStart + 105);
  EXPECT_TRUE(plan.due(kPlanStart + 104).empty());
  EXPECT_EQ(plan.due(kPlanStart + 105), Tools{"codex"});

  // A reset that comes within `atLeast` of the last read waits for it.
  View sooner = readyUntil(kPlanStart + 210);
  plan.read("codex", &sooner, kPlanStart + 200);
  plan.read("claude", nullptr, kPlanStart + 200);
  EXPECT_EQ(plan.nextDue(kPlanStart + 200), kPlanStart + 260);
  // A reset known before the last read is forgotten with it.
  plan.read("codex", nullptr, kPlanStart + 260);
  EXPECT_EQ(plan.nextDue(kPlanStart + 260), kPlanStart + 500);
}

// The page's first request comes within the first seconds: its read is the
// tool's first, and the watcher's first round leaves that tool out. A
// refresh asked for before the first round reads at once.
TEST_F(WatchPlanTest, APagesReadBeforeTheFirstRoundCountsAndARefreshDoesNotWait) {
  WatchPlan fresh({"claude", "codex"}, times, kPlanStart);
  fresh.read("codex", nullptr, kPlanStart + 1);
  EXPECT_TRUE(fresh.due(kPlanStart + 2).empty());
  EXPECT_EQ(fresh.due(kPlanStart + 3), Tools{"claude"});
  EXPECT_EQ(fresh.nextDue(kPlanStart + 3), kPlanStart + 3);
  fresh.read("claude", nullptr, kPlanStart + 3);
  EXPECT_EQ(fresh.nextDue(kPlanStart + 3), kPlanStart + 301);

  WatchPlan refreshed({"claude", "codex"}, times, kPlanStart);
  refreshed.refreshAll();
  EXPECT_EQ(refreshed.due(kPlanStart), (Tools{"claude", "codex"}));
}

TEST_F(WatchPlanTest, AChangedReportReadsSoonAndARefreshAtOnce) {
  plan.read("claude", nullptr, kPlanStart);
  plan.read("codex", nullptr, kPlanStart);
  plan.reportChanged("claude");
  EXPECT_EQ(plan.nextDue(kPlanStart + 1), kPlanStart + 60);
  EXPECT_EQ(plan.due(kPlanStart + 60), Tools{"claude"});
  plan.read("claude", nullptr, kPlanStart + 60);
  EXPECT_EQ(plan.nextDue(kPlanStart + 60), kPlanStart + 300);  // one read per change

  plan.reportChanged("unknown");  // not watched: ignored
  plan.refreshAll();
  EXPECT_EQ(plan.due(kPlanStart + 61), (Tools{"claude", "codex"}));
  plan.read("claude", nullptr, kPlanStart + 61);
  EXPECT_EQ(plan.due(kPlanStart + 61), Tools{"codex"});
}

}  // namespace
}  // namespace pelloquin
