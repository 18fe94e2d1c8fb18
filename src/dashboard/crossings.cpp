#include "dashboard/crossings.h"

namespace pelloquin {
namespace {

bool resetHasPassed(const Row& row, std::int64_t now) {
  return row.resetsAt != 0 && row.resetsAt <= now;
}

// The crossing of a window going from `before` to `after`, if it makes one.
std::optional<CrossingKind> crossingOf(Level before, Level after) {
  if (after == before) return std::nullopt;
  if (after == Level::Reached) return CrossingKind::Reached;
  if (before == Level::Reached) return CrossingKind::Reset;
  if (after == Level::Low) return CrossingKind::Low;
  return std::nullopt;  // low back to normal: no news, but the memory moves
}

}  // namespace

std::vector<Crossing> CrossingMemory::note(std::string_view tool, const View& view,
                                           std::int64_t now) {
  const Reading& reading = view.reading;
  if (reading.state != ReadingState::Ready || isStale(reading.checkedAt, now)) return {};
  auto known = tools_.find(tool);
  bool first = known == tools_.end();
  if (first) known = tools_.emplace(std::string(tool), ToolMemory{}).first;
  ToolMemory& memory = known->second;
  if (!first && reading.checkedAt <= memory.checkedAt) return {};
  memory.checkedAt = reading.checkedAt;

  std::vector<Crossing> crossings;
  for (const Row& row : reading.rows) {
    Level level = rowLevel(row);
    auto [window, added] = memory.windows.try_emplace(row.label, Window{});
    if (!first) {
      if (auto kind = crossingOf(window->second.level, level)) {
        crossings.push_back({.tool = std::string(tool), .row = row, .kind = *kind});
      }
    }
    window->second = Window{.row = row, .level = level};
  }
  // A window the tool no longer reports is kept until its reset time, so its
  // coming back at the same level is no new crossing.
  std::erase_if(memory.windows, [&](const auto& entry) {
    return resetHasPassed(entry.second.row, now) && entry.second.level != Level::Reached;
  });
  return crossings;
}

std::vector<Crossing> CrossingMemory::resetsDue(std::int64_t now) {
  std::vector<Crossing> crossings;
  for (auto& [name, memory] : tools_) {
    // A lambda may not capture a structured binding in clang 14 (the fuzz build's).
    const auto& tool = name;
    std::erase_if(memory.windows, [&](const auto& entry) {
      const Window& window = entry.second;
      if (!resetHasPassed(window.row, now)) return false;
      if (window.level == Level::Reached) {
        crossings.push_back({.tool = tool, .row = window.row, .kind = CrossingKind::Reset});
      }
      return true;
    });
  }
  return crossings;
}

}  // namespace pelloquin
