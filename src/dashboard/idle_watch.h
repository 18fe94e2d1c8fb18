#pragma once
// Headless mode's idle watch: stops the server once no page has been present
// for a while. Before any page was seen the limit is 120 seconds of no
// activity; once a tick has seen an open presence stream it is 12 seconds.
// The ticker and the clock are injected so the thresholds can be tested
// exactly.
#include <cstdint>
#include <functional>

#include "platform/unix_clock.h"

namespace pelloquin {

class Dashboard;

inline constexpr std::int64_t kIdleLimitBeforePage = 120;
inline constexpr std::int64_t kIdleLimitAfterPage = 12;

struct IdleWatchOptions {
  // Blocks until the next tick (every 2 seconds) and answers true, or answers
  // false as soon as serving has ended.
  std::function<bool()> nextTick;
  std::function<void()> stopServer;
};

enum class IdleWatchEnd { StoppedServer, ServingEnded };

IdleWatchEnd runIdleWatch(const Dashboard& dashboard, const IdleWatchOptions& options);

}  // namespace pelloquin
