#include "readings/levels.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelloquin {
namespace {

bool isCount(const Row& row) { return row.available.has_value(); }

// The value's shortest round-trip decimal digits rounded to `fractionDigits`,
// halves away from zero, as the browser's number format rounds what it shows.
std::string roundedDecimal(double value, int fractionDigits) {
  char buffer[400];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  std::string digits(buffer, end);
  std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  fraction.resize(std::max<std::size_t>(fraction.size(), fractionDigits + 1), '0');
  bool up = fraction[static_cast<std::size_t>(fractionDigits)] >= '5';
  std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(fractionDigits));
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  std::string out = kept.substr(0, kept.size() - static_cast<std::size_t>(fractionDigits));
  std::string rest = kept.substr(out.size());
  while (!rest.empty() && rest.back() == '0') rest.pop_back();
  if (!rest.empty()) out += "." + rest;
  return out;
}

}  // namespace

Level rowLevel(const Row& row) {
  if (isCount(row)) return *row.available <= 0 ? Level::Reached : Level::Normal;
  if (row.remaining < kReachedBelowPercent) return Level::Reached;
  return row.remaining <= kLowAtPercent ? Level::Low : Level::Normal;
}

Level readingLevel(const Reading& reading) {
  const Row* lowest = lowestRow(reading);
  return lowest ? rowLevel(*lowest) : Level::Normal;
}

std::string_view levelWord(Level level) {
  if (level == Level::Reached) return "reached";
  return level == Level::Low ? "low" : "";
}

bool nearerLimit(const Row& a, const Row& b) {
  Level levelA = rowLevel(a);
  Level levelB = rowLevel(b);
  if (levelA != levelB) return levelA > levelB;
  if (isCount(a) != isCount(b)) return !isCount(a);
  if (isCount(a)) return *a.available < *b.available;
  return a.remaining < b.remaining;
}

const Row* lowestRow(const Reading& reading) {
  const Row* lowest = nullptr;
  for (const Row& row : reading.rows) {
    if (!lowest || nearerLimit(row, *lowest)) lowest = &row;
  }
  return lowest;
}

bool isStale(std::int64_t checkedAt, std::int64_t now) {
  return now - checkedAt > kStaleAfterSeconds;
}

std::string figureText(const Row& row) {
  if (isCount(row)) return std::to_string(*row.available);
  return roundedDecimal(row.remaining, 1) + "%";
}

std::optional<int> wholePercentLeft(const Row& row) {
  if (isCount(row)) return std::nullopt;
  int whole = std::stoi(roundedDecimal(std::clamp(row.remaining, 0.0, 100.0), 0));
  if (whole == 0 && rowLevel(row) != Level::Reached) return 1;
  return whole;
}

}  // namespace pelloquin
