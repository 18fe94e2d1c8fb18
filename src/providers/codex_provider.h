#pragma once
// The provider for "codex": a short JSON-RPC dialogue with Codex's own app
// server ("codex app-server --listen stdio://") — initialize, initialized,
// account/read, account/rateLimits/read — whose answers become the reading.
// The child never outlives the call: once the dialogue is over its input is
// closed, and it is terminated if it has not ended 650 ms later.
#include <cstddef>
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

// One limit as the app server reports it: the default one ("rateLimits"), or
// an entry of "rateLimitsByLimitId".
struct Limits {
  std::optional<LimitWindow> primary;
  std::optional<LimitWindow> secondary;
  std::string name;                // "limitName": a model's own limit ("GPT-5.3-Codex-Spark")
  std::optional<Credits> credits;  // "credits", when it reads and has credits
};

// The most limits besides the "codex" one that give rows, so a reply with
// hundreds never makes hundreds of meters.
inline constexpr std::size_t kCodexMaxExtraLimits = 4;

Reading codex(const Context& ctx, const StartToolFunction& start = startTool);

Reading codexDialogue(RunningTool& server, std::int64_t now);

// The reading of the "account/rateLimits/read" result.
Reading codexWindows(const JsonValue& result, const std::string& account, std::int64_t now);

// The name an extra limit's rows are labelled with: its "limitName" when that
// is a safe label, else its id made readable ("codex_other": "Codex other")
// when that is; none when neither is.
std::optional<std::string> limitTitle(std::string_view name, std::string_view id);

// "Weekly limit", "Daily limit", "5-hour limit", "90-minute limit", …; the
// fallback for a window without a length.
std::string windowLabel(std::int64_t minutes, const std::string& fallback);

}  // namespace pelloquin
