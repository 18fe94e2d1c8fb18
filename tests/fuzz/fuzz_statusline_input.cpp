// Status-line input: read, build rows, and check that the snapshot written
// from it reads back as the same limits.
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
  for (const Row& row : claudeLimitRows(*limits, 1750000000)) {
    if (!(row.remaining >= 0 && row.remaining <= 100)) std::abort();
  }
  // The snapshot keeps the windows as received; its reader takes back only
  // reset times from 0 to the end of year 9999, and refuses the rest whole.
  auto inRange = [](const std::optional<ClaudeWindow>& w) {
    return !w || (w->reset >= 0 && w->reset <= 253402300799);
  };
  Result<ClaudeSnapshot> back = decodeClaudeSnapshot(
      encodeClaudeSnapshot({.binding = std::string(64, 'b'), .at = 1, .limits = *limits}));
  if (inRange(limits->fiveHour) && inRange(limits->sevenDay)) {
    if (!back || back->limits != *limits) std::abort();
  } else if (back) {
    std::abort();
  }
  return 0;
}
