#pragma once
// The commands the assistants' tools are found and run by, written only
// here: the registry pairs each with its tool id, and the searches and the
// providers take them from here, so what `/api/tools` reports is what runs.
#include <string_view>

namespace pelloquin {

inline constexpr std::string_view kClaudeCommand = "claude";
inline constexpr std::string_view kCodexCommand = "codex";
inline constexpr std::string_view kAntigravityCommand = "agy";

}  // namespace pelloquin
