#pragma once
// The pictures of the notification-area icon and the taskbar button's
// overlay, drawn as pixels at any size (16 px at 100 %, 32 px at 200 %).
//
// The icon is Pelloquin's orange tile with the lowest percent left in dark
// digits (two digits, or a narrower three for 100). Low adds a dark
// down-pointing triangle under the digits; reached turns the tile red with
// light digits and a light bar under them: the mark is a shape and a change
// of the digits' lightness, never a change of hue alone. Everything is designed on a 16-unit
// grid, so 16 and 32 px are pixel-exact and other sizes are smoothed.
//
// Pixels come top row first, each 0xAARRGGBB with premultiplied alpha (a
// 32-bit DIB's BGRA bytes in memory).
#include <cstdint>
#include <vector>

#include "window/desktop_feed.h"

namespace pelloquin {

struct GlanceArt {
  int size = 0;
  std::vector<std::uint32_t> pixels;  // size * size
};

// `percentLeft` is clamped to 0..100.
GlanceArt drawGlanceIcon(int size, int percentLeft, DesktopLevel level);
// The taskbar button's overlay: a warning triangle with "!" for Low, a
// no-entry disc for Reached; Normal draws nothing (all transparent).
GlanceArt drawLevelOverlay(int size, DesktopLevel level);

}  // namespace pelloquin
