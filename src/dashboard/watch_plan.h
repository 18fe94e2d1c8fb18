#pragma once
// When the watcher reads each tool, in whole Unix seconds so it runs in
// simulated time: at once at start, then calmly every `every` seconds after
// the tool's last read (a page's read counts), again `afterReset` seconds
// after a known reset time, and soon after the tool's own report changed
// (Claude's snapshot); those last two never more often than `atLeast`
// seconds after the last read. A refresh asked for reads every tool at once.
//
// Not thread-safe: its owner keeps it behind one lock.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/envelope.h"
#include "readings/reading.h"

namespace pelloquin {

struct WatchTimes {
  std::int64_t every = 300;
  std::int64_t atLeast = 60;
  std::int64_t afterReset = 5;
};

class WatchPlan {
 public:
  WatchPlan(std::vector<std::string> tools, WatchTimes times);

  // A read of the tool ended at `now`, or was found running already.
  void read(std::string_view tool, const View* view, std::int64_t now);
  // The tool's own report changed: read it soon.
  void reportChanged(std::string_view tool);
  void refreshAll();

  // The tools due at `now`, in order.
  std::vector<std::string> due(std::int64_t now) const;
  // The second at which the next tool is due (at most `now` when one is).
  std::int64_t nextDue(std::int64_t now) const;

 private:
  struct ToolPlan {
    std::int64_t lastRead = 0;   // 0: never read
    std::int64_t nextReset = 0;  // the earliest known reset after the last read; 0: none
    bool changed = false;        // its report changed since the last read
    bool refresh = false;        // a read at once was asked for
  };
  std::int64_t dueAt(const ToolPlan& plan) const;

  std::vector<std::string> order_;
  std::map<std::string, ToolPlan, std::less<>> tools_;
  WatchTimes times_;
};

}  // namespace pelloquin
