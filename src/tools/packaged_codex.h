#pragma once
// The search for Codex: the copy inside the desktop app's package (the
// package store's newest usable version first, else the user's package
// repository in the registry), then the stand-alone executable, then the npm
// script with a node.exe from the fixed folders. The Path values are not used.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_queries.h"
#include "tools/run_cli.h"

namespace pelloquin {

// Full names of the family's packages installed for the user, as the package
// store lists them; empty when it is unavailable or answers out of bounds.
std::vector<std::string> registeredCodexPackages(const SystemQueries& system);

// The package's install folder, absolute and cleaned, or empty.
std::string appPackageRoot(const SystemQueries& system, std::string_view fullName);

// codex.exe inside the user's package repository's newest usable package, or empty.
std::string repositoryPackagedCodex(const SystemQueries& system);

// codex.exe inside the newest usable package, or empty.
std::string packagedCodex(const SystemQueries& system);

Result<ToolLocation> bundledOrInstalledCodex(const SystemQueries& system);

}  // namespace pelloquin
