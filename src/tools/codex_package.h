#pragma once
// Full names of the Codex desktop app's packages ("OpenAI.Codex_2p2nqsd0c76g0"
// family): which ones are usable, their versions, and the newest-first order
// in which their folders are tried.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/four_part_version.h"

namespace pelloquin {

// Major, minor, build, revision, each at most 65535.
using PackageVersion = FourPartVersion;

// The version of an accepted full name: five "_" fields, name "openai.codex",
// an empty resource id, publisher "2p2nqsd0c76g0", architecture x64 or arm64,
// and four decimal parts of at most 65535 (tested without regard to case).
// nullopt for any other name.
std::optional<PackageVersion> codexPackageVersion(std::string_view fullName);

// True when `first` sorts before `second`: accepted before refused, then the
// higher version. Equal versions are not newer, so a stable sort keeps them in
// the order their source listed them, whatever the architecture.
bool codexPackageNewer(std::string_view first, std::string_view second);

// Stable sort of full names into that order.
void sortPackagesNewestFirst(std::vector<std::string>& fullNames);

}  // namespace pelloquin
