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
  for (const Row& row : rows(*limits, 1750000000)) {
    if (!(row.Remaining >= 0 && row.Remaining <= 100)) std::abort();
  }
  Result<ClaudeSnapshot> back =
      decodeClaudeSnapshot(encodeClaudeSnapshot({.Binding = "b", .At = 1, .Limits = *limits}));
  if (!back || back->Limits != *limits) std::abort();
  return 0;
}
