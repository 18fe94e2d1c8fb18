#pragma once
// What the program knows of each registered tool: the newest view any read
// gave, a page's usage request or the watcher's own. A view older than the
// one kept (a slower answer that started earlier) never replaces it.
//
// Threads: any thread records and reads; one mutex guards the views and is
// never held while the listener runs.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/envelope.h"
#include "readings/reading.h"

namespace pelloquin {

struct KnownTool {
  std::string id;
  std::string name;          // as the page shows it ("Claude Code")
  std::optional<View> view;  // none until a read of it has ended
};

class KnownReadings {
 public:
  // One entry per registered tool, in the registry's order.
  explicit KnownReadings(const ProviderRegistry& registry);

  // Called after every read recorded for a registered tool, kept or not, on the thread that
  // recorded it; set before the first read and not changed afterwards.
  using Listener = std::function<void(std::string_view tool, const View& view)>;
  void setListener(Listener listener) { listener_ = std::move(listener); }

  // Keeps `view` as the tool's unless the one kept was checked later; a tool
  // not registered is ignored.
  void record(std::string_view tool, const View& view);
  std::vector<KnownTool> all() const;

 private:
  mutable std::mutex mutex_;
  std::vector<KnownTool> tools_;
  Listener listener_;
};

}  // namespace pelloquin
