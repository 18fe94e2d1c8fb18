#include "readings/levels.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

Row percent(double remaining) { return Row{.label = "5-hour limit", .remaining = remaining}; }
Row count(std::int64_t available) { return Row{.label = "Flash", .available = available}; }

struct LevelCase {
  Row row;
  Level level;
  std::string figure;
  std::optional<int> whole;
};

TEST(Levels, FollowWhatThePageShowsOfEachRow) {
  const LevelCase cases[] = {
      {percent(100), Level::Normal, "100%", 100},
      {percent(20.01), Level::Normal, "20%", 20},
      {percent(20), Level::Low, "20%", 20},
      {percent(18.25), Level::Low, "18.3%", 18},
      {percent(12.5), Level::Low, "12.5%", 13},
      {percent(0.5), Level::Low, "0.5%", 1},
      {percent(0.05), Level::Low, "0.1%", 1},  // shows 0.1 %: some is left
      {percent(0.049), Level::Reached, "0%", 0},
      {percent(0), Level::Reached, "0%", 0},
      {percent(99.96), Level::Normal, "100%", 100},
      {count(1), Level::Normal, "1", std::nullopt},  // a count is never low
      {count(0), Level::Reached, "0", std::nullopt},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.figure);
    EXPECT_EQ(rowLevel(c.row), c.level);
    EXPECT_EQ(figureText(c.row), c.figure);
    EXPECT_EQ(wholePercentLeft(c.row), c.whole);
  }
  EXPECT_EQ(levelWord(Level::Normal), "");
  EXPECT_EQ(levelWord(Level::Low), "low");
  EXPECT_EQ(levelWord(Level::Reached), "reached");
}

TEST(Levels, TheLowestRowIsTheWorstLevelThenTheFewestLeft) {
  struct Case {
    std::vector<Row> rows;
    int lowest;  // index, -1: none
  };
  const Case cases[] = {
      {{}, -1},
      {{percent(60), percent(30), percent(30)}, 1},  // the first among equals
      {{count(3), percent(90)}, 1},                  // a percent before a normal count
      {{percent(0.01), count(0)}, 0},                // both reached: the percent row
      {{percent(15), count(0)}, 1},                  // reached before low
      {{count(5), count(2)}, 1},
  };
  for (const Case& c : cases) {
    Reading reading{.state = ReadingState::Ready, .rows = c.rows};
    const Row* lowest = lowestRow(reading);
    if (c.lowest < 0) {
      EXPECT_EQ(lowest, nullptr);
      EXPECT_EQ(readingLevel(reading), Level::Normal);
    } else {
      EXPECT_EQ(lowest, &reading.rows[static_cast<std::size_t>(c.lowest)]);
      EXPECT_EQ(readingLevel(reading), rowLevel(*lowest));
    }
  }
}

TEST(Levels, AReadingIsStaleOnceOlderThanTheLastReportVouchesFor) {
  EXPECT_FALSE(isStale(1000, 1000 + kStaleAfterSeconds));
  EXPECT_TRUE(isStale(1000, 1001 + kStaleAfterSeconds));
  EXPECT_FALSE(isStale(1000, 990));  // a clock set back is not stale
}

}  // namespace
}  // namespace pelloquin
