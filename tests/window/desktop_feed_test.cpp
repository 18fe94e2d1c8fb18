#include "window/desktop_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "window/shell_text.h"
#include "window/tool_message.h"

namespace pelloquin {
namespace {

TEST(DesktopFeed, KeepsWhatCameBeforeTheWindowAndWakesItOnAttach) {
  DesktopFeed feed;
  feed.publish({.percentLeft = 40, .tooltip = "first"});
  feed.publish({.percentLeft = 15, .level = DesktopLevel::Low, .tooltip = "latest"});
  feed.notify({.title = "Codex", .text = "a", .toolId = "codex"});
  feed.notify({.title = "Claude Code", .text = "b", .toolId = "claude"});
  int wakes = 0;
  feed.attach([&] { ++wakes; });
  EXPECT_EQ(wakes, 1);

  DesktopFeed::Delivery delivery = feed.take();
  ASSERT_TRUE(delivery.glance);
  EXPECT_EQ(delivery.glance->tooltip, "latest");  // only the latest glance counts
  ASSERT_EQ(delivery.notices.size(), 2u);         // every notice, in order
  EXPECT_EQ(delivery.notices[0].toolId, "codex");
  EXPECT_EQ(delivery.notices[1].toolId, "claude");

  DesktopFeed::Delivery empty = feed.take();
  EXPECT_FALSE(empty.glance);
  EXPECT_TRUE(empty.notices.empty());

  feed.attach({});
  feed.publish({});
  EXPECT_EQ(wakes, 1);  // a detached window is not woken
  EXPECT_TRUE(feed.take().glance);
}

TEST(DesktopFeed, LosesNoNoticeFromManyThreads) {
  DesktopFeed feed;
  std::atomic<int> wakes{0};
  feed.attach([&] { ++wakes; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&feed] {
      for (int i = 0; i < 250; ++i) feed.notify({.title = "t"});
    });
  }
  std::size_t taken = 0;
  for (std::thread& thread : threads) thread.join();
  taken += feed.take().notices.size();
  EXPECT_EQ(taken, 1000u);
  EXPECT_EQ(wakes.load(), 1000);
}

TEST(ShellText, FitsTheLimitWithoutSplittingACharacter) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::u16string expected;
  };
  const Case cases[] = {
      {"Codex 18% left \u00b7 resets in 1h 20m", 127, u"Codex 18% left \u00b7 resets in 1h 20m"},
      {"abcdef", 6, u"abcdef"},
      {"abcdefg", 6, u"abcde\u2026"},
      // U+1F600 takes two units: it goes whole, never half.
      {"abcd\U0001F600x", 6, u"abcd\u2026"},
      {"abc\U0001F600xyz", 6, u"abc\U0001F600\u2026"},
      {"", 6, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::u16string fitted = fitUnits(c.text, c.limit);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_LE(fitted.size(), c.limit);
  }
}

TEST(ToolMessage, NamesOnlyPlainToolIds) {
  EXPECT_EQ(toolMessage("codex"), "{\"tool\":\"codex\"}");
  EXPECT_EQ(toolMessage("claude"), "{\"tool\":\"claude\"}");
  for (const char* refused :
       {"", "Codex", "co\"dex", "a\\b", "x y", "<script>", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_FALSE(toolMessage(refused)) << refused;
  }
}

}  // namespace
}  // namespace pelloquin
