#include "readings/window_row.h"

namespace pelloquin {

std::optional<Row> usageWindowRow(std::string label, double usedPercent, std::int64_t resetsAt,
                                  std::int64_t now) {
  if (resetsAt < 0 || (resetsAt != 0 && now >= resetsAt)) return std::nullopt;
  return Row{.label = std::move(label), .remaining = 100 - usedPercent, .resetsAt = resetsAt};
}

}  // namespace pelloquin
