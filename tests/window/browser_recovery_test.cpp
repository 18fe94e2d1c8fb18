#include "window/browser_recovery.h"

#include <gtest/gtest.h>

#include <vector>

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

// Report times in, reload times out: a renderer is reloaded only after 30 s
// of reports with no gap longer than 15 s, and the watch then starts afresh.
TEST(BrowserRecovery, ReloadsARendererReportedUnresponsiveForThirtySecondsWithoutAQuietGap) {
  struct Case {
    const char* how;
    std::vector<std::uint64_t> reportsAt, reloadsAt;
  } cases[] = {
      {"a report every 5 s", {0, 5, 10, 15, 20, 25, 30, 35, 40}, {30}},
      {"reports go on after the reload", {0, 10, 20, 30, 40, 50, 60, 70}, {30, 70}},
      {"two bursts with a long silence", {3, 4, 31, 33}, {}},
      {"gaps of exactly 15 s", {0, 15, 30}, {30}},
      {"a late burst lasts its own 30 s", {0, 5, 40, 50, 60, 70}, {70}},
      {"a single report", {100}, {}},
  };
  for (const Case& c : cases) {
    UnresponsiveWatch watch;
    std::vector<std::uint64_t> reloads;
    for (std::uint64_t at : c.reportsAt) {
      if (watch.reported(at * 1000)) reloads.push_back(at);
    }
    EXPECT_EQ(reloads, c.reloadsAt) << c.how;
  }
  // Milliseconds count: 15.001 s of silence ends the episode.
  UnresponsiveWatch watch;
  EXPECT_FALSE(watch.reported(0));
  EXPECT_FALSE(watch.reported(15001));
  EXPECT_FALSE(watch.reported(30000));
  EXPECT_FALSE(watch.reported(45000));
  EXPECT_TRUE(watch.reported(45001));  // 30 s after the report that began the episode
  // A stopped watch (the page was reloaded for another reason) starts afresh.
  for (std::uint64_t at : {100000, 110000, 120000}) EXPECT_FALSE(watch.reported(at));
  watch.stop();
  EXPECT_FALSE(watch.reported(130000));
}

}  // namespace
}  // namespace pelloquin
