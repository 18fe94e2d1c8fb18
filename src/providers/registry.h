#pragma once
// The fixed registry of the three assistants, each with the command its tool
// is found by, its provider and its display name; built once at start-up.
#include <string_view>

#include "readings/reading.h"

namespace pelloquin {

// The tool ids: the providers' names in the routes ("/api/usage/codex") and
// on the page. The commands they run are named in tools/tool_names.h.
inline constexpr std::string_view kAntigravityTool = "antigravity";
inline constexpr std::string_view kClaudeTool = "claude";
inline constexpr std::string_view kCodexTool = "codex";

ProviderRegistry makeProviders();

}  // namespace pelloquin
