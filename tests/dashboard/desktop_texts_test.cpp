#include "dashboard/desktop_texts.h"

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace pelloquin {
namespace {

constexpr std::int64_t kTextsNow = 1797680000;

KnownTool tool(std::string id, std::string name, std::vector<Row> rows,
               ReadingState state = ReadingState::Ready) {
  return KnownTool{
      .id = std::move(id),
      .name = std::move(name),
      .view = View{.reading = {.state = state, .rows = std::move(rows), .checkedAt = kTextsNow}}};
}

TEST(DesktopTexts, ResetTimesCountAsThePageCountsThem) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, ""},
      {-5, ""},
      {1, "resets in 1m"},
      {59, "resets in 1m"},
      {4800, "resets in 1h 20m"},
      {3600, "resets in 1h"},
      {90000, "resets in 1d 1h"},
      {2 * 86400 + 4 * 3600, "resets in 2d 4h"},
      {86400, "resets in 1d"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(resetsInText(seconds), text) << seconds;
}

TEST(DesktopTexts, TheSummaryShowsTheWindowNearestItsLimitOfAllTools) {
  std::vector<KnownTool> tools = {
      tool("antigravity", "Antigravity", {{.label = "Flash", .available = 4}}),
      tool("claude", "Claude Code",
           {{.label = "5-hour limit", .remaining = 70, .resetsAt = kTextsNow + 600},
            {.label = "Weekly limit", .remaining = 42.5}}),
      tool("codex", "Codex",
           {{.label = "5-hour limit", .remaining = 18, .resetsAt = kTextsNow + 4800}}),
      tool("other", "Other", {}, ReadingState::Error),
      KnownTool{.id = "unread", .name = "Unread"},
  };
  DesktopSummary summary = summarizeForDesktop(tools, kTextsNow);
  EXPECT_EQ(summary.percentLeft, 18);
  EXPECT_EQ(summary.level, Level::Low);
  EXPECT_DOUBLE_EQ(summary.usedShare, 0.82);
  EXPECT_EQ(summary.tooltip,
            "Antigravity 4 left\nClaude Code 42.5% left\nCodex 18% left · resets in 1h 20m");

  tools[0] = tool("antigravity", "Antigravity", {{.label = "Flash", .available = 0}});
  summary = summarizeForDesktop(tools, kTextsNow);
  EXPECT_EQ(summary.level, Level::Reached);
  EXPECT_EQ(summary.percentLeft, std::nullopt);  // a count has no percent
  EXPECT_DOUBLE_EQ(summary.usedShare, 1);

  DesktopSummary nothing = summarizeForDesktop({tools[3], tools[4]}, kTextsNow);
  EXPECT_EQ(nothing.percentLeft, std::nullopt);
  EXPECT_EQ(nothing.level, Level::Normal);
  EXPECT_EQ(nothing.tooltip, "");
}

TEST(DesktopTexts, ALongTooltipLosesResetTimesFromTheEndThenIsCut) {
  std::string longName(40, 'x');
  auto row = [](double remaining) {
    return Row{.label = "Weekly limit", .remaining = remaining, .resetsAt = kTextsNow + 90000};
  };
  std::vector<KnownTool> tools = {tool("a", longName, {row(50)}), tool("b", longName, {row(40)})};
  std::string tip = summarizeForDesktop(tools, kTextsNow).tooltip;
  EXPECT_EQ(tip, longName + " 50% left · resets in 1d 1h\n" + longName + " 40% left");
  // Cut where a character of two UTF-16 units would be split.
  tools.push_back(tool("c", std::string(25, 'y') + "🙂 name", {row(30)}));
  tip = summarizeForDesktop(tools, kTextsNow).tooltip;
  EXPECT_LE(utf8ToUtf16(tip).size(), kTooltipLimit);
  EXPECT_TRUE(tip.ends_with("…"));
  EXPECT_EQ(tip.find("resets in"), std::string::npos);
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(tip)), tip);  // never cut inside a character
}

TEST(DesktopTexts, NoticesSayWhatCrossedAndWhen) {
  Row low{.label = "5-hour limit", .remaining = 18, .resetsAt = kTextsNow + 4800};
  Row reached{
      .label = "Weekly limit", .remaining = 0, .resetsAt = kTextsNow + 2 * 86400 + 4 * 3600};
  Row noReset{.label = "Weekly limit", .remaining = 0};
  struct Case {
    Crossing crossing;
    std::string text;
    Level level;
  };
  const Case cases[] = {
      {{"codex", low, CrossingKind::Low},
       "5-hour limit running low: 18% left, resets in 1h 20m",
       Level::Low},
      {{"codex", reached, CrossingKind::Reached},
       "Weekly limit reached, resets in 2d 4h",
       Level::Reached},
      {{"codex", noReset, CrossingKind::Reached}, "Weekly limit reached", Level::Reached},
      {{"codex", low, CrossingKind::Reset}, "5-hour limit has reset", Level::Normal},
  };
  for (const Case& c : cases) {
    DesktopNote note = noteFor(c.crossing, "Codex", kTextsNow);
    EXPECT_EQ(note.title, "Codex");
    EXPECT_EQ(note.text, c.text);
    EXPECT_EQ(note.toolId, "codex");
    EXPECT_EQ(note.level, c.level);
  }
}

}  // namespace
}  // namespace pelloquin
