#include "dashboard/watch_plan.h"

#include <algorithm>
#include <limits>

namespace pelloquin {

WatchPlan::WatchPlan(std::vector<std::string> tools, WatchTimes times)
    : order_(std::move(tools)), times_(times) {
  for (const std::string& tool : order_) tools_.emplace(tool, ToolPlan{});
}

void WatchPlan::read(std::string_view tool, const View* view, std::int64_t now) {
  auto found = tools_.find(tool);
  if (found == tools_.end()) return;
  ToolPlan& plan = found->second;
  plan.lastRead = now;
  plan.changed = false;
  plan.refresh = false;
  plan.nextReset = 0;
  if (!view) return;
  for (const Row& row : view->reading.rows) {
    if (row.resetsAt > now && (plan.nextReset == 0 || row.resetsAt < plan.nextReset)) {
      plan.nextReset = row.resetsAt;
    }
  }
}

void WatchPlan::reportChanged(std::string_view tool) {
  auto found = tools_.find(tool);
  if (found != tools_.end()) found->second.changed = true;
}

void WatchPlan::refreshAll() {
  for (auto& [tool, plan] : tools_) plan.refresh = true;
}

std::int64_t WatchPlan::dueAt(const ToolPlan& plan) const {
  if (plan.lastRead == 0 || plan.refresh) return std::numeric_limits<std::int64_t>::min();
  std::int64_t due = plan.lastRead + times_.every;
  std::int64_t soonest = plan.lastRead + times_.atLeast;
  if (plan.changed) due = std::min(due, soonest);
  if (plan.nextReset != 0)
    due = std::min(due, std::max(plan.nextReset + times_.afterReset, soonest));
  return due;
}

std::vector<std::string> WatchPlan::due(std::int64_t now) const {
  std::vector<std::string> out;
  for (const std::string& tool : order_) {
    if (dueAt(tools_.at(tool)) <= now) out.push_back(tool);
  }
  return out;
}

std::int64_t WatchPlan::nextDue(std::int64_t now) const {
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (const auto& [tool, plan] : tools_) next = std::min(next, dueAt(plan));
  return std::min(next, now + times_.every);
}

}  // namespace pelloquin
