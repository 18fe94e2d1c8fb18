// Status-line input: read, build rows, and check that the snapshot written
// from it reads back as the same limits.
#include <cstdint>
#include <cstdlib>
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
  Result<ClaudeSnapshot> back =
      decodeClaudeSnapshot(encodeClaudeSnapshot({.binding = "b", .at = 1, .limits = *limits}));
  if (!back || back->limits != *limits) std::abort();
  return 0;
}
