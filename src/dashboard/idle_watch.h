#pragma once
// Headless mode's idle watch: stops the server once no page has been present
// for a while. Before any page was seen the limit is 120 seconds of no
// activity; once a tick has seen an open presence stream it is 12 seconds.
// The ticker, the clock and the limits are injected so the thresholds can be
// tested exactly, and real runs tested in seconds rather than minutes.
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/unix_clock.h"

namespace pelloquin {

class Dashboard;

// The program's limits, in whole seconds of no activity, and its tick.
struct IdleLimits {
  std::int64_t beforePage = 120;
  std::int64_t afterPage = 12;
  std::chrono::milliseconds tick{2000};
};

struct IdleWatchOptions {
  // Blocks until the next tick (every `limits.tick`) and answers true, or
  // answers false as soon as serving has ended.
  std::function<bool()> nextTick;
  std::function<void()> stopServer;
  IdleLimits limits = {};
};

enum class IdleWatchEnd { StoppedServer, ServingEnded };

IdleWatchEnd runIdleWatch(const Dashboard& dashboard, const IdleWatchOptions& options);

}  // namespace pelloquin
