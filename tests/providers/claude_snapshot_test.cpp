#include <gtest/gtest.h>

#include "providers/claude_snapshot.h"

namespace pelloquin {
namespace {

constexpr std::int64_t kNow = 1'750'000'000;

ClaudeWindow window(std::optional<double> used, std::int64_t reset) { return {.Used = used, .Reset = reset}; }

TEST(ClaudeSnapshotRows, KeepsOnlyRunningWindowsWithAPercentInRange) {
  struct Case {
    const char* name;
    std::optional<ClaudeWindow> w;
    std::optional<double> remaining;  // of the one row, or no row
  } cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"used 42, resets later", window(42, kNow + 60), 58},
      {"used 100", window(100, kNow + 60), 0},
      {"used 0, no reset time", window(0, 0), 100},
      {"used 12.5", window(12.5, 0), 87.5},
      {"used 100.5", window(100.5, kNow + 60), std::nullopt},
      {"used -1", window(-1, kNow + 60), std::nullopt},
      {"used null", window(std::nullopt, kNow + 60), std::nullopt},
      {"resets now", window(10, kNow), std::nullopt},
      {"reset passed", window(10, kNow - 1), std::nullopt},
      {"reset negative", window(10, -5), std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Row> found = rows({.Short = c.w}, kNow);
    ASSERT_EQ(found.size(), c.remaining ? 1u : 0u) << c.name;
    if (c.remaining) {
      EXPECT_EQ(found[0], (Row{.Label = "5-hour limit", .Remaining = *c.remaining, .ResetsAt = c.w->Reset})) << c.name;
    }
  }
  std::vector<Row> both = rows({.Short = window(42, kNow + 60), .Long = window(10, 0)}, kNow);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1], (Row{.Label = "Weekly limit", .Remaining = 90, .ResetsAt = 0}));
}

TEST(ClaudeSnapshotRead, CountsOnlyAFreshSnapshotOfTheSameAccount) {
  const ClaudeSnapshot base{.Binding = "b", .At = kNow - 900, .Limits = {.Short = window(42, kNow + 60)}};
  Reading ready = read(base, "b", kNow);
  EXPECT_EQ(ready, (Reading{.State = state::ready, .Account = "b",
                            .Rows = {{.Label = "5-hour limit", .Remaining = 58, .ResetsAt = kNow + 60}},
                            .CheckedAt = kNow - 900}));
  struct Case {
    const char* name;
    std::int64_t at;
    std::string written, current;
    ClaudeLimits limits;
  } stale[] = {
      {"901 seconds old", kNow - 901, "b", "b", base.Limits},
      {"from the future", kNow + 1, "b", "b", base.Limits},
      {"another account", kNow, "other", "b", base.Limits},
      {"no binding now", kNow, "", "", base.Limits},
      {"every window reset since", kNow - 10, "b", "b", {.Short = window(42, kNow - 5)}},
  };
  for (const Case& c : stale) {
    EXPECT_EQ(read({.Binding = c.written, .At = c.at, .Limits = c.limits}, c.current, kNow),
              (Reading{.State = state::unavailable, .Account = c.current}))
        << c.name;
  }
}

TEST(ClaudeSnapshotFormat, WritesCompactJsonThatReadsBackTheSame) {
  ClaudeSnapshot snapshot{.Binding = "ab12", .At = 1700000000,
                          .Limits = {.Short = window(42, 1700003600), .Long = window(std::nullopt, 0)}};
  const std::string text = encodeClaudeSnapshot(snapshot);
  EXPECT_EQ(text,
            "{\"binding\":\"ab12\",\"at\":1700000000,\"rate_limits\":{\"five_hour\":{\"used_percentage\":42,"
            "\"resets_at\":1700003600},\"seven_day\":{\"used_percentage\":null,\"resets_at\":0}}}\n");
  EXPECT_EQ(decodeClaudeSnapshot(text).valueOr({}), snapshot);
  EXPECT_EQ(encodeClaudeSnapshot({.Binding = "x", .At = 1, .Limits = {.Long = window(12.5, 0)}}),
            "{\"binding\":\"x\",\"at\":1,\"rate_limits\":{\"seven_day\":{\"used_percentage\":12.5,\"resets_at\":0}}}\n");
  EXPECT_EQ(encodeClaudeSnapshot({.Binding = "x", .At = 1}), "{\"binding\":\"x\",\"at\":1,\"rate_limits\":{}}\n");
}

TEST(ClaudeSnapshotFormat, StatusLineInputReadsRateLimitsAndRefusesWrongTypes) {
  Result<ClaudeLimits> limits = decodeStatuslineInput(
      R"({"model":{"id":"x"},"RATE_LIMITS":{"Five_Hour":{"used_percentage":42,"resets_at":1800000000},"seven_day":null}} trailing)");
  ASSERT_TRUE(limits.ok());
  EXPECT_EQ(*limits, (ClaudeLimits{.Short = window(42, 1800000000)}));
  EXPECT_EQ(decodeStatuslineInput(R"({"session_id":"s"})").valueOr({.Short = window(1, 1)}), ClaudeLimits{});
  for (const char* bad : {R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1.0}}})",
                          R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1e9}}})",
                          R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":"1"}}})",
                          R"({"rate_limits":{"five_hour":{"used_percentage":"42"}}})",
                          R"({"rate_limits":{"five_hour":[]}})",
                          R"({"rate_limits":[]})",
                          "", "not json", "[1, 2"}) {
    EXPECT_FALSE(decodeStatuslineInput(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace pelloquin
