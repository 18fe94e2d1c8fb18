#pragma once
// The fixed registry from tool id ("claude", "codex", "antigravity") to its
// provider, built once at start-up and only read afterwards.
#include <map>
#include <string>

#include "dashboard/reading.h"

namespace pelloquin {

using ProviderRegistry = std::map<std::string, Provider, std::less<>>;

ProviderRegistry makeProviders();

}  // namespace pelloquin
