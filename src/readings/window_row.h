#pragma once
// The meter row of one usage window that a tool reports by percent used.
#include <cstdint>
#include <optional>
#include <string>

#include "readings/reading.h"

namespace pelloquin {

// A percent row for a window that is `usedPercent` used (0 to 100) and
// resets at `resetsAt` (Unix seconds; 0: unknown). None for a negative reset
// time, or once the reset has passed at `now`: that window's figures are
// stale.
std::optional<Row> usageWindowRow(std::string label, double usedPercent, std::int64_t resetsAt,
                                  std::int64_t now);

}  // namespace pelloquin
