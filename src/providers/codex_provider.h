#pragma once
// The provider for "codex": a short JSON-RPC dialogue with Codex's own app
// server ("codex app-server --listen stdio://") — initialize, initialized,
// account/read, account/rateLimits/read — whose answers become the reading.
// The child never outlives the call: once the dialogue is over its input is
// closed, and it is terminated if it has not ended 650 ms later.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "providers/tool_seams.h"
#include "readings/json_value.h"
#include "readings/reading.h"

namespace pelloquin {

struct LimitWindow {
  std::optional<double> used;  // "usedPercent"
  std::int64_t minutes = 0;    // "windowDurationMins"
  std::int64_t reset = 0;      // "resetsAt"
};

struct Limits {
  std::optional<LimitWindow> primary;
  std::optional<LimitWindow> secondary;
};

Reading codex(const Context& ctx, const StartToolFunction& start = startTool);

Reading codexDialogue(RunningTool& server, std::int64_t now);

// The reading of the "account/rateLimits/read" result.
Reading codexWindows(const JsonValue& result, const std::string& account, std::int64_t now);

// "Weekly limit", "Daily limit", "5-hour limit", "90-minute limit", …; the
// fallback for a window without a length.
std::string windowLabel(std::int64_t minutes, const std::string& fallback);

}  // namespace pelloquin
