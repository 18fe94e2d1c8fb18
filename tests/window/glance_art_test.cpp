#include "window/glance_art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace pelloquin {
namespace {

double lightness(std::uint32_t pixel) {
  return 0.2126 * ((pixel >> 16) & 0xFF) + 0.7152 * ((pixel >> 8) & 0xFF) + 0.0722 * (pixel & 0xFF);
}

// The pixels of a band of rows, as lightness only: what a reader without
// colour vision sees.
std::vector<int> greyRows(const GlanceArt& art, int from, int to) {
  std::vector<int> grey;
  for (int y = from; y < to; ++y)
    for (int x = 0; x < art.size; ++x)
      grey.push_back(
          static_cast<int>(lightness(art.pixels[static_cast<std::size_t>(y * art.size + x)])));
  return grey;
}

TEST(GlanceArt, EveryFigureDrawsDifferently) {
  std::set<std::vector<std::uint32_t>> seen;
  for (int percent = 0; percent <= 100; ++percent)
    seen.insert(drawGlanceIcon(16, percent, DesktopLevel::Normal).pixels);
  EXPECT_EQ(seen.size(), 101u);
  // Out of range is drawn as the nearest figure.
  EXPECT_EQ(drawGlanceIcon(16, 140, DesktopLevel::Normal).pixels,
            drawGlanceIcon(16, 100, DesktopLevel::Normal).pixels);
  EXPECT_EQ(drawGlanceIcon(16, -5, DesktopLevel::Normal).pixels,
            drawGlanceIcon(16, 0, DesktopLevel::Normal).pixels);
}

TEST(GlanceArt, TheLevelsDifferInLightnessNotOnlyInHue) {
  for (int size : {16, 20, 24, 32}) {
    SCOPED_TRACE(size);
    const GlanceArt normal = drawGlanceIcon(size, 18, DesktopLevel::Normal);
    const GlanceArt low = drawGlanceIcon(size, 18, DesktopLevel::Low);
    const GlanceArt reached = drawGlanceIcon(size, 18, DesktopLevel::Reached);
    ASSERT_EQ(normal.pixels.size(), static_cast<std::size_t>(size * size));
    // The mark sits in the bottom quarter.
    const int markFrom = size * 11 / 16;
    EXPECT_NE(greyRows(normal, markFrom, size), greyRows(low, markFrom, size));
    EXPECT_NE(greyRows(low, markFrom, size), greyRows(reached, markFrom, size));
    EXPECT_NE(greyRows(normal, markFrom, size), greyRows(reached, markFrom, size));
  }
}

TEST(GlanceArt, TheTileIsOpaqueWithRoundedTransparentCornersAndPremultiplied) {
  for (int size : {16, 32}) {
    const GlanceArt art = drawGlanceIcon(size, 47, DesktopLevel::Normal);
    EXPECT_EQ(art.pixels[0] >> 24, 0u);  // a corner
    EXPECT_EQ(art.pixels[static_cast<std::size_t>(size * size / 2 + 1)] >> 24, 255u);
    for (std::uint32_t p : art.pixels) {
      const std::uint32_t a = p >> 24;
      ASSERT_LE((p >> 16) & 0xFF, a);
      ASSERT_LE((p >> 8) & 0xFF, a);
      ASSERT_LE(p & 0xFF, a);
    }
  }
  // At twice the size every pixel of 16 px becomes a block of four (the
  // rounded corners aside, which are smoothed at each size): digits and bar
  // stay sharp.
  const GlanceArt small = drawGlanceIcon(16, 47, DesktopLevel::Reached);
  const GlanceArt large = drawGlanceIcon(32, 47, DesktopLevel::Reached);
  auto inCorner = [](int x, int y) { return (x < 3 || x > 12) && (y < 3 || y > 12); };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (inCorner(x / 2, y / 2)) continue;
      ASSERT_EQ(large.pixels[static_cast<std::size_t>(y * 32 + x)],
                small.pixels[static_cast<std::size_t>((y / 2) * 16 + x / 2)]);
    }
  }
}

TEST(GlanceArt, OverlaysMarkOnlyLowAndReached) {
  auto drawn = [](const GlanceArt& art) {
    std::size_t count = 0;
    for (std::uint32_t p : art.pixels) count += (p >> 24) != 0;
    return count;
  };
  EXPECT_EQ(drawn(drawLevelOverlay(16, DesktopLevel::Normal)), 0u);
  EXPECT_GT(drawn(drawLevelOverlay(16, DesktopLevel::Low)), 40u);
  EXPECT_GT(drawn(drawLevelOverlay(16, DesktopLevel::Reached)), 100u);
  EXPECT_NE(greyRows(drawLevelOverlay(16, DesktopLevel::Low), 0, 16),
            greyRows(drawLevelOverlay(16, DesktopLevel::Reached), 0, 16));
}

}  // namespace
}  // namespace pelloquin
