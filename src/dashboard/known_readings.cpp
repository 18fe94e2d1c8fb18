#include "dashboard/known_readings.h"

#include <algorithm>

namespace pelloquin {

KnownReadings::KnownReadings(const ProviderRegistry& registry) {
  for (const auto& [id, tool] : registry) tools_.push_back(KnownTool{.id = id, .name = tool.name});
}

void KnownReadings::record(std::string_view tool, const View& view) {
  {
    std::lock_guard lock(mutex_);
    auto known = std::find_if(tools_.begin(), tools_.end(),
                              [&](const KnownTool& t) { return t.id == tool; });
    if (known == tools_.end()) return;
    if (!known->view || known->view->reading.checkedAt <= view.reading.checkedAt) {
      known->view = view;
    }
  }
  if (listener_) listener_(tool, view);
}

std::vector<KnownTool> KnownReadings::all() const {
  std::lock_guard lock(mutex_);
  return tools_;
}

}  // namespace pelloquin
