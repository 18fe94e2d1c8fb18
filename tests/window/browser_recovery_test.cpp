#include "window/browser_recovery.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

TEST(BrowserRecovery, AnswersEachKindOfFailure) {
  struct Case {
    std::optional<std::int32_t> kind;
    Recovery expected;
  } cases[] = {
      {0, Recovery::ReplaceBrowser},    {1, Recovery::Reload},
      {2, Recovery::WatchUnresponsive}, {3, Recovery::CarryOn},
      {6, Recovery::CarryOn},           {9, Recovery::CarryOn},
      {42, Recovery::CarryOn},          {std::nullopt, Recovery::GiveUp},
      {-1, Recovery::GiveUp},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recoveryFor(c.kind), c.expected) << (c.kind ? *c.kind : -100);
  }
}

TEST(BrowserRecovery, AllowsThreeRecoveriesInAnyTenMinutes) {
  constexpr std::uint64_t kMinute = 60 * 1000;
  RecoveryBudget budget;
  const std::uint64_t start = 5 * kMinute;
  EXPECT_TRUE(budget.spend(start));
  EXPECT_TRUE(budget.spend(start + 1 * kMinute));
  EXPECT_TRUE(budget.spend(start + 2 * kMinute));
  EXPECT_FALSE(budget.spend(start + 3 * kMinute));
  EXPECT_FALSE(budget.spend(start + 10 * kMinute - 1));  // the first is not yet ten minutes old
  EXPECT_TRUE(budget.spend(start + 10 * kMinute));       // the first has left the period
  EXPECT_FALSE(budget.spend(start + 10 * kMinute + 1));  // the refusals spent nothing
  EXPECT_TRUE(budget.spend(start + 11 * kMinute));
  for (int i = 0; i < kMaxRecoveries; ++i) EXPECT_TRUE(budget.spend(start + 40 * kMinute)) << i;
  EXPECT_FALSE(budget.spend(start + 40 * kMinute));
}

TEST(BrowserRecovery, ReloadsARendererStillUnresponsiveAfterTwoTicks) {
  UnresponsiveWatch watch;
  EXPECT_EQ(watch.tick(), UnresponsiveWatch::Tick::Idle);
  EXPECT_TRUE(watch.reported());
  EXPECT_FALSE(watch.reported());  // the runtime repeats its report: no second watch
  EXPECT_EQ(watch.tick(), UnresponsiveWatch::Tick::KeepWatching);
  EXPECT_FALSE(watch.reported());
  EXPECT_EQ(watch.tick(), UnresponsiveWatch::Tick::Reload);
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(watch.tick(), UnresponsiveWatch::Tick::Idle);
}

TEST(BrowserRecovery, EndsTheWatchWhenTheReportsStop) {
  UnresponsiveWatch watch;
  EXPECT_TRUE(watch.reported());
  EXPECT_EQ(watch.tick(), UnresponsiveWatch::Tick::Answered);  // no report after the first
  EXPECT_TRUE(watch.reported());                               // a new episode starts afresh
  EXPECT_FALSE(watch.reported());
  EXPECT_EQ(watch.tick(), UnresponsiveWatch::Tick::KeepWatching);
  EXPECT_EQ(watch.tick(), UnresponsiveWatch::Tick::Answered);
  EXPECT_FALSE(watch.watching());
}

}  // namespace
}  // namespace pelloquin
