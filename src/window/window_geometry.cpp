#include "window/window_geometry.h"

#include <algorithm>

namespace pelloquin {

std::int32_t usableDpi(std::uint32_t reported) {
  return reported >= 72 && reported <= 480 ? static_cast<std::int32_t>(reported) : 96;
}

Placement placeWindow(std::int32_t dpi, WorkArea work) {
  const std::int32_t capWidth = dpi * 930 / 96;
  const std::int32_t capHeight = dpi * 755 / 96;
  const std::int32_t workWidth = work.right - work.left;
  const std::int32_t workHeight = work.bottom - work.top;
  Placement p;
  p.width = std::min(std::max(workWidth - 20, 300), capWidth);
  p.height = std::min(std::max(workHeight - 20, 300), capHeight);
  p.x = work.left + (workWidth - p.width) / 2;
  p.y = work.top + (workHeight - p.height) / 2;
  return p;
}

TrackingSize smallestTrackingSize(std::int32_t dpi) { return {dpi * 370 / 96, dpi * 420 / 96}; }

}  // namespace pelloquin
