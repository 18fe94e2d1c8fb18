#pragma once
// The search for Claude Code ("claude") and Antigravity ("agy"): their install
// folders, npm's layouts and the folders of the user's and the machine's Path
// values in the registry. The program's own PATH variable is never read.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_queries.h"
#include "tools/run_cli.h"

namespace pelloquin {

// The Path values of the registry, the user's first, as absolute drive-letter
// folders, each once without regard to case; the current directory, the
// program's own folder and the user's WindowsApps folder are left out.
std::vector<std::string> registeredCLIDirectories(const SystemQueries& system);

// npm's per-user and machine-wide node_modules, then each registered folder's
// node_modules; the first two are present (maybe empty) even without their
// known folder.
std::vector<std::string> npmModuleRoots(const SystemQueries& system);

// Claude Code under the first root that has it: its own executable, a native
// x64 or arm64 package, or cli.js with a node.exe; an empty program when none.
ToolLocation claudeNPM(const SystemQueries& system, const std::vector<std::string>& roots);

// "claude" or "agy"; errCLINotFound for any other name and when nothing is found.
Result<ToolLocation> installedWindowsCLI(const SystemQueries& system, std::string_view tool);

}  // namespace pelloquin
