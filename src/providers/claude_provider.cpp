#include "providers/claude_provider.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/regular_file.h"
#include "providers/claude_identity.h"
#include "providers/claude_snapshot.h"

namespace pelloquin {

ClaudeSources ClaudeSources::real() {
  return {.runCLI = pelloquin::runCLI,
          .snapshotPath = claudeFile,
          .nowMicros =
              [] {
                return std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
              },
          .startFollowUp = [](const std::vector<std::string>& arguments) -> Error {
            std::string self = programPath();
            if (self.empty()) return Error::make("could not find this program's path");
            return Process::start({.program = self, .arguments = arguments, .detach = Detach::Yes})
                .error();
          }};
}

std::int64_t ClaudeSources::nowSecond() const { return nowMicros() / kMicrosPerSecond; }

Reading claude(const Context& ctx) { return claude(ctx, ClaudeSources::real()); }

Reading claude(const Context& ctx, const ClaudeSources& sources) {
  ClaudeIdentity who = claudeIdentity(ctx, sources.runCLI);
  if (who.state != identity::authenticated) return Reading{.state = who.state, .plan = who.plan};
  Reading fallback{.state = ReadingState::Unavailable, .account = who.binding, .plan = who.plan};

  Result<std::string> path = sources.snapshotPath();
  if (!path || ctx.done()) return fallback;
  // The file is open only inside this call, sharing read, write and delete;
  // whatever sits at the path, the open never waits (a FIFO, a device or a
  // link there is no snapshot), so the request keeps its deadline.
  Result<std::string> bytes = readRegularFileStart(*path, kSnapshotReadLimit);
  if (!bytes) return fallback;
  Result<ClaudeSnapshot> snapshot = decodeClaudeSnapshot(*bytes);
  if (!snapshot) return fallback;
  Reading reading = snapshotReading(*snapshot, who.binding, sources.nowSecond());
  reading.plan = who.plan;
  return reading;
}

std::string roundedPercent(double value) {
  double whole = std::floor(value);
  double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);  // a whole number now: no rounding left
  return buffer;
}

}  // namespace pelloquin
