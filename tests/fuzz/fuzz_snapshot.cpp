// Snapshot file: read it as the provider does, and check that writing what
// was read gives text that reads back the same, and that the writer would
// keep all of a snapshot that has a window.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "providers/claude_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelloquin;
  std::string_view text(reinterpret_cast<const char*>(data),
                        std::min<std::size_t>(size, kSnapshotReadLimit));
  Result<ClaudeSnapshot> snapshot = decodeClaudeSnapshot(text);
  if (!snapshot) return 0;
  Reading r = snapshotReading(*snapshot, snapshot->binding, 1750000000);
  if (r.state == ReadingState::Ready && (r.rows.empty() || r.checkedAt != snapshot->at))
    std::abort();
  std::string written = encodeClaudeSnapshot(*snapshot);
  Result<ClaudeSnapshot> again = decodeClaudeSnapshot(written);
  if (!again || encodeClaudeSnapshot(*again) != written) std::abort();
  std::optional<ClaudeSnapshot> kept = recordableSnapshot(*snapshot);
  bool hasWindow = snapshot->limits.fiveHour || snapshot->limits.sevenDay;
  if (hasWindow != kept.has_value() || (kept && *kept != *snapshot)) std::abort();
  return 0;
}
