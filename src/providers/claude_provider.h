#pragma once
// The provider for "claude": the signed-in account from `claude auth status`,
// then the snapshot that the status-line hook last wrote, shown only for that
// account and only while its windows have not reset; the reading also names
// the account's plan. `ClaudeSources` holds what the provider and the hook
// reach outside themselves, so tests can replace it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "providers/tool_seams.h"
#include "readings/reading.h"

namespace pelloquin {

struct ClaudeSources {
  RunCLIFunction runCLI;
  std::function<Result<std::string>()> snapshotPath;
  // The wall clock in Unix microseconds: the status line orders its readings
  // by it, and everything else takes its whole second.
  std::function<std::int64_t()> nowMicros;
  // Starts the status line's follow-up with these arguments (this program,
  // detached); empty, or an error: the status line does the work itself.
  std::function<Error(const std::vector<std::string>&)> startFollowUp;

  static ClaudeSources real();
  std::int64_t nowSecond() const;
};

Reading claude(const Context& ctx);
Reading claude(const Context& ctx, const ClaudeSources& sources);

// "%.0f" of a value from 0 to 100, halves going to the even neighbour.
std::string roundedPercent(double value);

}  // namespace pelloquin
