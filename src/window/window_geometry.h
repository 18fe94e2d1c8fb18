#pragma once
// The window's size and placement as plain arithmetic of DPI and the
// monitor's work area (signed 32-bit, division truncating toward zero), so it
// can be checked without a monitor. Sizes are outer sizes, frame included.
#include <cstdint>

namespace pelloquin {

struct WorkArea {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Placement {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct TrackingSize {
  std::int32_t width = 0, height = 0;
};

// The DPI a window reports, or 96 where it reports none or an implausible
// value (outside 72 to 480).
std::int32_t usableDpi(std::uint32_t reported);

// Centred in the work area, 20 pixels short of it on each axis, never below
// 300 and never above 930 x 755 scaled by dpi / 96.
Placement placeWindow(std::int32_t dpi, WorkArea work);

// The smallest size the user may drag the window to: 370 x 420 at 96 DPI.
TrackingSize smallestTrackingSize(std::int32_t dpi);

}  // namespace pelloquin
