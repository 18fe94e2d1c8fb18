#pragma once
// The part of running a tool that comes after finding it: `startLocated`
// starts a tool location with the caller's arguments for a dialogue, and
// `runLocated` runs one to its end with bounded capture. `startTool` and
// `runCLI` are these two behind the search, so tests can drive them with the
// absolute path of a program of their own.
//
// Either way the tool runs in the user's home folder (USERPROFILE; unset or
// empty: our own current directory), with a hidden window and the inherited
// environment, every stream not piped on the null device, and bound to its
// context as running_tool.h says.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/result.h"
#include "tools/run_cli.h"
#include "tools/running_tool.h"

namespace pelloquin {

inline constexpr std::int64_t kOutputLimit = 1'048'576;  // standard output kept by runCLI
inline constexpr std::int64_t kErrorLimit = 16'384;      // standard error kept by runCLI
// How long a run waits, once the tool has ended, for its output streams to
// close (a grandchild may still hold them open).
inline constexpr std::chrono::milliseconds kGracePeriod{700};

// The child's working directory: USERPROFILE, or empty (inherit) when that is
// unset or empty.
std::string toolWorkingDirectory();

// The argument list is the location's leading arguments, then `args`.
Result<std::unique_ptr<RunningTool>> startLocated(const Context& ctx, const ToolLocation& location,
                                                  const std::vector<std::string>& args);

// Runs the tool with its standard output and error copied into bounded
// buffers. It waits for the exit, then at most the grace period for the
// copying to finish; streams still open then are closed, and after an exit
// with status 0 that overrun is an error of its own.
CLIRun runLocated(const Context& ctx, const ToolLocation& location,
                  const std::vector<std::string>& args);

}  // namespace pelloquin
