#include "providers/statusline.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "providers/claude_identity.h"
#include "providers/claude_provider.h"
#include "providers/claude_snapshot.h"

namespace pelloquin {
namespace {

constexpr auto kIdentityDeadline = std::chrono::seconds(4);

// At most `limit` bytes of the stream; a stream that holds more is cut there
// and its first value then fails to read unless it ended before the cut.
// Read in small pieces: a status-line input is a few KiB, and filling a 1 MiB
// buffer up front costs the process a millisecond of page faults.
std::string readAtMost(std::istream& in, std::size_t limit) {
  std::string bytes;
  char piece[16384];
  while (bytes.size() < limit && in) {
    std::size_t want = std::min(sizeof piece, limit - bytes.size());
    in.read(piece, static_cast<std::streamsize>(want));
    bytes.append(piece, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

std::string summaryLine(const std::vector<Row>& found) {
  if (found.empty()) return "Pelloquin \u00b7 awaiting usage\n";
  std::string line;
  for (const Row& row : found) {
    if (!line.empty()) line += "  \u00b7  ";
    line += row.label + ": " + roundedPercent(row.remaining) + "% left";
  }
  return line + "\n";
}

}  // namespace

StatuslineOutcome claudeStatusline(std::istream& in, std::ostream& out,
                                   const ClaudeSources& sources) {
  StatuslineOutcome outcome;
  try {
    Result<ClaudeLimits> limits = decodeStatuslineInput(readAtMost(in, kStatuslineInputLimit));
    if (!limits) {
      outcome.error = limits.error();
      return outcome;
    }

    const std::int64_t now = sources.now();
    std::vector<Row> found = claudeLimitRows(*limits, now);
    std::string line = summaryLine(found);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();  // a failed write is not our caller's concern
    outcome.printed = true;
    if (found.empty()) return outcome;

    Context deadline = Context::background().withTimeout(kIdentityDeadline);
    ClaudeIdentity who = claudeIdentity(deadline, sources.runCLI);
    if (who.state != identity::authenticated || who.binding.empty()) {
      outcome.error = Error::make("no matching account");
      return outcome;
    }
    Result<std::string> path = sources.snapshotPath();
    if (!path) {
      outcome.error = path.error();
      return outcome;
    }
    outcome.error = writeSnapshotFile(
        *path, encodeClaudeSnapshot({.binding = who.binding, .at = now, .limits = *limits}));
  } catch (const std::exception&) {
    outcome.error = Error::make("the status line failed");
  }
  return outcome;
}

StatuslineOutcome claudeStatusline(std::istream& in, std::ostream& out) {
  try {
    return claudeStatusline(in, out, ClaudeSources::real());
  } catch (const std::exception&) {
    return {.printed = false, .error = Error::make("the status line failed")};
  }
}

}  // namespace pelloquin
