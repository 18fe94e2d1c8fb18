// Status-line input: read, build rows, and check that what the writer keeps
// of it reads back exactly, losing only the windows the reader refuses.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "providers/claude_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelloquin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<ClaudeLimits> limits = decodeStatuslineInput(text);
  if (!limits) return 0;
  if (!holdsWholeStatuslineValue(text)) std::abort();
  for (const Row& row : claudeLimitRows(*limits, 1750000000)) {
    if (!(row.remaining >= 0 && row.remaining <= 100)) std::abort();
  }
  // The reader takes reset times from 0 to the end of year 9999 and finite
  // used percentages; the writer leaves out any other window.
  auto readable = [](const std::optional<ClaudeWindow>& w) {
    return w && w->reset >= 0 && w->reset <= 253402300799 && (!w->used || std::isfinite(*w->used));
  };
  const ClaudeSnapshot given{
      .binding = std::string(64, 'b'), .at = 1, .atMicros = 1000001, .limits = *limits};
  std::optional<ClaudeSnapshot> kept = recordableSnapshot(given);
  if (!readable(limits->fiveHour) && !readable(limits->sevenDay)) {
    if (kept) std::abort();
    return 0;
  }
  if (!kept || readable(limits->fiveHour) != kept->limits.fiveHour.has_value() ||
      readable(limits->sevenDay) != kept->limits.sevenDay.has_value()) {
    std::abort();
  }
  Result<ClaudeSnapshot> back = decodeClaudeSnapshot(encodeClaudeSnapshot(*kept));
  if (!back || *back != *kept) std::abort();
  return 0;
}
