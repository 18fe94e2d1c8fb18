#pragma once
// What the desktop shows of the known readings, composed in this one place
// from the levels: the notification-area icon's figure, level and tooltip,
// the taskbar button's used share, and the text of each notice.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/crossings.h"
#include "dashboard/known_readings.h"
#include "readings/levels.h"

namespace pelloquin {

// The tooltip's limit, in UTF-16 units (a notification-area tip holds 128
// with its terminator).
inline constexpr std::size_t kTooltipLimit = 127;

struct DesktopSummary {
  std::optional<int> percentLeft;  // of the window nearest its limit; none: nothing known
  Level level = Level::Normal;     // the worst of all tools
  double usedShare = 0;            // 0 to 1, of that same window
  std::string tooltip;             // one line per tool with figures; empty: nothing known
};

struct DesktopNote {
  std::string title;  // the tool's name: "Codex"
  std::string text;   // "5-hour limit running low: 18% left, resets in 1h 20m"
  std::string toolId;
  Level level = Level::Normal;  // the level entered; normal for a reset
};

DesktopSummary summarizeForDesktop(const std::vector<KnownTool>& tools, std::int64_t now);
DesktopNote noteFor(const Crossing& crossing, std::string_view toolName, std::int64_t now);

// "resets in 1h 20m" for a reset `seconds` away, minutes rounded up as the
// page counts them; empty once the reset is due.
std::string resetsInText(std::int64_t seconds);

}  // namespace pelloquin
