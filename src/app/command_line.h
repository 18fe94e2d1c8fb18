#pragma once
// The three launch modes, chosen by the arguments after the program name:
// none, exactly "--no-browser", or exactly "--claude-statusline" (whole and
// case-sensitive). Anything else is refused.
#include <string>
#include <vector>

namespace pelloquin {

enum class LaunchMode { Window, Headless, StatusLine, Refused };

LaunchMode launchModeOf(const std::vector<std::string>& arguments);

inline constexpr const char* kRefusedArgumentsText = "Use Pelloquin.exe without extra arguments.";

}  // namespace pelloquin
