#include <gtest/gtest.h>

#include "providers/antigravity_provider.h"
#include "providers/rfc3339.h"

namespace pelloquin {
namespace {

TEST(Rfc3339, ReadsDateTimesWithFractionsAndOffsets) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2025-07-01T10:00:00Z", 1751364000},
      {"2025-07-01T12:00:00.5+02:00", 1751364000},
      {"2025-07-01T05:30:00.999999999-04:30", 1751364000},
      {"2024-02-29T23:59:59Z", 1709251199},
      {"1969-12-31T23:59:59Z", -1},
      {"2025-07-01t10:00:00Z", std::nullopt},  // lower-case t
      {"2025-07-01 10:00:00Z", std::nullopt},
      {"2025-07-01T10:00:00z", std::nullopt},
      {"2025-07-01T10:00:00", std::nullopt},  // no zone
      {"2025-07-01T10:00Z", std::nullopt},
      {"2025-07-01T10:00:00.Z", std::nullopt},  // a dot without digits
      {"2025-07-01T10:00:00+0200", std::nullopt},
      {"2025-07-01T10:00:00+24:00", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},  // not a leap year
      {"2025-13-01T00:00:00Z", std::nullopt},
      {"2025-07-01T24:00:00Z", std::nullopt},
      {"2025-07-01T23:59:60Z", std::nullopt},
      {"2025-07-01T10:00:00Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseRfc3339(c.text), c.seconds) << c.text;
  }
}

TEST(Rfc3339, AgyResetTrimsAndGivesZeroForNoneOrTheEpochOrBefore) {
  EXPECT_EQ(agyReset("  2025-07-01T12:00:00.5+02:00\n"), 1751364000);
  EXPECT_EQ(agyReset("1970-01-01T00:00:01Z"), 1);
  EXPECT_EQ(agyReset("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(agyReset("1969-06-01T00:00:00Z"), 0);
  EXPECT_EQ(agyReset(""), 0);
  EXPECT_EQ(agyReset("tomorrow"), 0);
}

}  // namespace
}  // namespace pelloquin
