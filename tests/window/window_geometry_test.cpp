/*
 * Checks the window's size and DPI arithmetic with literal inputs and expected results, without
 * creating a window.
 */
#include <gtest/gtest.h>

#include "window/window_geometry.h"

namespace pelloquin {
namespace {

// At 144 dpi the width is 930 * 1.5 = 1395 and x is (1920 - 1395) / 2 = 262, rounded down. The
// height would be 1132 but stops at 1040 - 20 = 1020.
TEST(WindowGeometry, CentresTheCappedWindowInTheWorkArea) {
  struct Case {
    std::int32_t dpi;
    WorkArea work;
    Placement expected;
  } cases[] = {
      {96, {0, 0, 1920, 1040}, {495, 142, 930, 755}},
      {144, {0, 0, 1920, 1040}, {262, 10, 1395, 1020}},
      {96, {100, 50, 380, 250}, {90, 0, 300, 300}},       // 280 x 200: never below 300
      {96, {-1920, 0, 0, 1040}, {-1425, 142, 930, 755}},  // a monitor left of the primary one
      {120, {0, 0, 1280, 680}, {59, 10, 1162, 660}},
  };
  for (const Case& c : cases) {
    Placement p = placeWindow(c.dpi, c.work);
    EXPECT_EQ(p.x, c.expected.x) << c.dpi << " dpi";
    EXPECT_EQ(p.y, c.expected.y) << c.dpi << " dpi";
    EXPECT_EQ(p.width, c.expected.width) << c.dpi << " dpi";
    EXPECT_EQ(p.height, c.expected.height) << c.dpi << " dpi";
  }
}

TEST(WindowGeometry, ScalesTheSmallestTrackingSizeWithDpi) {
  EXPECT_EQ(smallestTrackingSize(96).width, 370);
  EXPECT_EQ(smallestTrackingSize(96).height, 420);
  // 370 * 1.25 is 462.5: fractions are dropped.
  EXPECT_EQ(smallestTrackingSize(120).width, 462);
  EXPECT_EQ(smallestTrackingSize(120).height, 525);
  EXPECT_EQ(smallestTrackingSize(144).width, 555);
  EXPECT_EQ(smallestTrackingSize(144).height, 630);
}

// The range 72 to 480 includes both ends; 71 and 481 already fall back to 96.
TEST(WindowGeometry, CountsAMissingOrImplausibleDpiAs96) {
  struct Case {
    std::uint32_t reported;
    std::int32_t used;
  } cases[] = {{0, 96}, {71, 96}, {72, 72}, {96, 96}, {144, 144}, {480, 480}, {481, 96}, {600, 96}};
  for (const Case& c : cases) EXPECT_EQ(usableDpi(c.reported), c.used) << c.reported;
}

}  // namespace
}  // namespace pelloquin
