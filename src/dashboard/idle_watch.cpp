#include "dashboard/idle_watch.h"

#include "dashboard/dashboard.h"

namespace pelloquin {

IdleWatchEnd runIdleWatch(const Dashboard& dashboard, const IdleWatchOptions& options) {
  bool pageSeen = false;
  while (options.nextTick()) {
    if (dashboard.activeStreams() > 0) {
      pageSeen = true;
      continue;
    }
    std::int64_t idle = dashboard.clock()() - dashboard.lastActivity();
    if (idle >= (pageSeen ? options.limits.afterPage : options.limits.beforePage)) {
      options.stopServer();
      return IdleWatchEnd::StoppedServer;
    }
  }
  return IdleWatchEnd::ServingEnded;
}

}  // namespace pelloquin
