#pragma once
// How close a usage window is to its limit, decided in this one place for the
// page, the window and the notices: low at `kLowAtPercent` percent left or
// less; reached when the figure shows 0 % (the page shows at most one
// fraction digit, so below `kReachedBelowPercent`) or a count row has no uses
// left. A count row is never low: a count says nothing of its allowance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "readings/reading.h"

namespace pelloquin {

enum class Level { Normal, Low, Reached };

inline constexpr double kLowAtPercent = 20;
inline constexpr double kReachedBelowPercent = 0.05;
// A reading older than this is shown "as of" its time: its figures may have
// moved since, so they never start a notice.
inline constexpr std::int64_t kStaleAfterSeconds = 900;

Level rowLevel(const Row& row);
// The worst level of the reading's rows; normal without rows.
Level readingLevel(const Reading& reading);
// "low" or "reached"; empty for normal, which is never written.
std::string_view levelWord(Level level);

// The row nearest its limit: the worst level first, then a percent row before
// a count row, then the fewest left; the first in order among equals. None
// without rows.
const Row* lowestRow(const Reading& reading);
// Whether `a` is nearer its limit than `b`, as `lowestRow` orders them.
bool nearerLimit(const Row& a, const Row& b);

// Whether a reading checked at `checkedAt` is older than its tool's last
// report can vouch for at `now`.
bool isStale(std::int64_t checkedAt, std::int64_t now);

// The figure as the page shows it: the percent with at most one fraction digit,
// halves rounded away from zero ("18", "18.5", "0.1"), or the count.
std::string figureText(const Row& row);
// The percent left as a whole number, halves rounded up; 0 only when the
// window has reached its limit, so a figure never reads empty while some is
// left. None for a count row.
std::optional<int> wholePercentLeft(const Row& row);

}  // namespace pelloquin
