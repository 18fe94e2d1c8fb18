#pragma once
// The crossing memory: which level each window of each tool was last known
// at, so a window that enters low, reaches its limit, or leaves a reached
// limit makes one crossing, and no other until it has left that level and
// come back. Nothing crosses at a tool's first fresh reading (a level it
// already had when the program started is no news), and only a ready reading
// newer than the last one noted, and not stale, moves the memory.
//
// Not thread-safe: its owner keeps it behind one lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/envelope.h"
#include "readings/levels.h"
#include "readings/reading.h"

namespace pelloquin {

enum class CrossingKind { Low, Reached, Reset };

struct Crossing {
  std::string tool;
  Row row;  // as last known: the new figures, or for a reset the reached ones
  CrossingKind kind;
};

class CrossingMemory {
 public:
  // The crossings that the tool's newly known view makes at `now`.
  std::vector<Crossing> note(std::string_view tool, const View& view, std::int64_t now);
  // The reached windows whose reset time has passed by `now`: each resets once.
  std::vector<Crossing> resetsDue(std::int64_t now);

 private:
  struct Window {
    Row row;
    Level level = Level::Normal;
  };
  struct ToolMemory {
    std::int64_t checkedAt = 0;
    std::map<std::string, Window, std::less<>> windows;  // by label
  };
  std::map<std::string, ToolMemory, std::less<>> tools_;
};

}  // namespace pelloquin
