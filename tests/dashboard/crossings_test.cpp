#include "dashboard/crossings.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

constexpr std::int64_t kStart = 1797680000;
constexpr std::int64_t kReset = kStart + 5 * 3600;

View ready(std::int64_t checkedAt, std::vector<Row> rows) {
  return View{
      .reading = {.state = ReadingState::Ready, .rows = std::move(rows), .checkedAt = checkedAt}};
}
Row fiveHour(double remaining) {
  return Row{.label = "5-hour limit", .remaining = remaining, .resetsAt = kReset};
}

std::vector<CrossingKind> kinds(const std::vector<Crossing>& crossings) {
  std::vector<CrossingKind> out;
  for (const Crossing& c : crossings) out.push_back(c.kind);
  return out;
}

using Kinds = std::vector<CrossingKind>;

TEST(CrossingMemory, EachCrossingOnceUntilTheWindowLeavesItsLevelAndComesBack) {
  struct Step {
    double remaining;
    Kinds made;
  };
  const Step steps[] = {
      {15, {}},  // already low at start: no news
      {50, {}},
      {18, {CrossingKind::Low}},
      {12, {}},  // still low
      {0, {CrossingKind::Reached}},
      {0, {}},
      {40, {CrossingKind::Reset}},
      {0, {CrossingKind::Reached}},  // straight from normal: one crossing
      {19, {CrossingKind::Reset}},
      {20.01, {}},
      {20, {CrossingKind::Low}},
  };
  CrossingMemory memory;
  std::int64_t at = kStart;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.remaining);
    at += 60;
    std::vector<Crossing> made = memory.note("codex", ready(at, {fiveHour(step.remaining)}), at);
    EXPECT_EQ(kinds(made), step.made);
    for (const Crossing& c : made) {
      EXPECT_EQ(c.tool, "codex");
      EXPECT_EQ(c.row.remaining, step.remaining);
    }
  }
}

TEST(CrossingMemory, OnlyNewerFreshReadyReadingsMoveIt) {
  CrossingMemory memory;
  EXPECT_TRUE(memory.note("claude", ready(kStart, {fiveHour(50)}), kStart).empty());
  // The same snapshot read again, an older one, a failed read: nothing.
  EXPECT_TRUE(memory.note("claude", ready(kStart, {fiveHour(10)}), kStart + 60).empty());
  EXPECT_TRUE(memory.note("claude", ready(kStart - 30, {fiveHour(10)}), kStart + 60).empty());
  EXPECT_TRUE(memory
                  .note("claude",
                        View{.reading = {.state = ReadingState::Error, .checkedAt = kStart + 90}},
                        kStart + 90)
                  .empty());
  // A snapshot shown "as of" its time is too old to tell.
  std::int64_t late = kStart + 120 + kStaleAfterSeconds + 1;
  EXPECT_TRUE(memory.note("claude", ready(kStart + 120, {fiveHour(0)}), late).empty());
  // A fresh one does, against what was last known (50 % left).
  EXPECT_EQ(kinds(memory.note("claude", ready(late, {fiveHour(0)}), late)),
            Kinds{CrossingKind::Reached});
  // Tools are remembered apart: a first Codex reading is its start.
  EXPECT_TRUE(memory.note("codex", ready(late, {fiveHour(0)}), late).empty());
}

TEST(CrossingMemory, AReachedWindowResetsOnceWhenItsResetTimePasses) {
  CrossingMemory memory;
  const Row weekly{.label = "Weekly limit", .remaining = 60, .resetsAt = kReset + 86400};
  (void)memory.note("claude", ready(kStart, {fiveHour(30), weekly}), kStart);
  ASSERT_EQ(kinds(memory.note("claude", ready(kStart + 60, {fiveHour(0), weekly}), kStart + 60)),
            Kinds{CrossingKind::Reached});
  EXPECT_TRUE(memory.resetsDue(kReset - 1).empty());
  // The tool no longer reports the window (Claude's row went with its reset).
  EXPECT_TRUE(memory.note("claude", ready(kReset - 1, {weekly}), kReset - 1).empty());
  std::vector<Crossing> resets = memory.resetsDue(kReset);
  ASSERT_EQ(kinds(resets), Kinds{CrossingKind::Reset});
  EXPECT_EQ(resets[0].row.label, "5-hour limit");
  EXPECT_TRUE(memory.resetsDue(kReset + 60).empty());
  // The next window read afresh is news only when it is low again.
  Row next{.label = "5-hour limit", .remaining = 100, .resetsAt = kReset + 5 * 3600};
  EXPECT_TRUE(memory.note("claude", ready(kReset + 5, {next, weekly}), kReset + 5).empty());
}

TEST(CrossingMemory, CountRowsReachAndResetWithoutBeingLow) {
  CrossingMemory memory;
  auto flash = [](std::int64_t left) {
    return Row{.label = "Flash", .remaining = 0, .available = left};
  };
  (void)memory.note("antigravity", ready(kStart, {flash(3)}), kStart);
  EXPECT_TRUE(memory.note("antigravity", ready(kStart + 1, {flash(1)}), kStart + 1).empty());
  EXPECT_EQ(kinds(memory.note("antigravity", ready(kStart + 2, {flash(0)}), kStart + 2)),
            Kinds{CrossingKind::Reached});
  EXPECT_EQ(kinds(memory.note("antigravity", ready(kStart + 3, {flash(5)}), kStart + 3)),
            Kinds{CrossingKind::Reset});
}

}  // namespace
}  // namespace pelloquin
