#include "dashboard/watch_plan.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

constexpr std::int64_t kStart = 1797680000;
using Tools = std::vector<std::string>;

View readyUntil(std::int64_t resetsAt) {
  return View{
      .reading = {.state = ReadingState::Ready,
                  .rows = {{.label = "5-hour limit", .remaining = 40, .resetsAt = resetsAt}}}};
}

class WatchPlanTest : public ::testing::Test {
 protected:
  WatchTimes times{.every = 300, .atLeast = 60, .afterReset = 5};
  WatchPlan plan{{"claude", "codex"}, times};
};

TEST_F(WatchPlanTest, ReadsEveryToolAtOnceThenOnItsCalmSchedule) {
  EXPECT_EQ(plan.due(kStart), (Tools{"claude", "codex"}));
  plan.read("claude", nullptr, kStart);
  plan.read("codex", nullptr, kStart + 10);
  EXPECT_TRUE(plan.due(kStart + 299).empty());
  EXPECT_EQ(plan.nextDue(kStart + 20), kStart + 300);
  EXPECT_EQ(plan.due(kStart + 300), Tools{"claude"});
  // A page's read of Codex counts: its turn moves on.
  plan.read("codex", nullptr, kStart + 305);
  EXPECT_EQ(plan.due(kStart + 310), Tools{"claude"});
  EXPECT_EQ(plan.due(kStart + 605), (Tools{"claude", "codex"}));
}

TEST_F(WatchPlanTest, ReadsAgainRightAfterAKnownResetButNeverInQuickSuccession) {
  View soon = readyUntil(kStart + 100);
  plan.read("claude", nullptr, kStart);
  plan.read("codex", &soon, kStart);
  EXPECT_EQ(plan.nextDue(kStart), kStart + 105);
  EXPECT_TRUE(plan.due(kStart + 104).empty());
  EXPECT_EQ(plan.due(kStart + 105), Tools{"codex"});

  // A reset that comes within `atLeast` of the last read waits for it.
  View sooner = readyUntil(kStart + 210);
  plan.read("codex", &sooner, kStart + 200);
  plan.read("claude", nullptr, kStart + 200);
  EXPECT_EQ(plan.nextDue(kStart + 200), kStart + 260);
  // A reset known before the last read is forgotten with it.
  plan.read("codex", nullptr, kStart + 260);
  EXPECT_EQ(plan.nextDue(kStart + 260), kStart + 500);
}

TEST_F(WatchPlanTest, AChangedReportReadsSoonAndARefreshAtOnce) {
  plan.read("claude", nullptr, kStart);
  plan.read("codex", nullptr, kStart);
  plan.reportChanged("claude");
  EXPECT_EQ(plan.nextDue(kStart + 1), kStart + 60);
  EXPECT_EQ(plan.due(kStart + 60), Tools{"claude"});
  plan.read("claude", nullptr, kStart + 60);
  EXPECT_EQ(plan.nextDue(kStart + 60), kStart + 300);  // one read per change

  plan.reportChanged("unknown");  // not watched: ignored
  plan.refreshAll();
  EXPECT_EQ(plan.due(kStart + 61), (Tools{"claude", "codex"}));
  plan.read("claude", nullptr, kStart + 61);
  EXPECT_EQ(plan.due(kStart + 61), Tools{"codex"});
}

}  // namespace
}  // namespace pelloquin
