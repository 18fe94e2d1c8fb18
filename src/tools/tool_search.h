#pragma once
// The searches for the assistants' tools (`findTool`, tools/run_cli.h) and
// their shared steps, written once against SystemQueries so the same code runs
// on Windows and, with a fake, in the native tests.
// A search reports nothing on its own: a failed step only removes a
// candidate, and the one error that reaches a caller is errCLINotFound.
// Nothing is cached; every call asks the system afresh.
#include <string>
#include <string_view>

#include "platform/system_queries.h"
#include "tools/run_cli.h"

namespace pelloquin {

// The known folder when the shell gives an absolute path for it, else empty.
std::string knownDirectory(const SystemQueries& system, KnownFolder folder);

// The hit rule: `path` is absolute and names an existing regular file, and
// one whose name ends in ".exe" (any case) begins with "MZ", the Windows
// executable header.
bool regularAbsolute(const SystemQueries& system, std::string_view path);

}  // namespace pelloquin
