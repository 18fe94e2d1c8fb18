#pragma once
// The three launch modes, chosen by the arguments after the program name:
// none, exactly "--no-browser", or exactly "--claude-statusline" (whole and
// case-sensitive). Anything else is refused, but for the status line's own
// follow-up: its internal argument followed by exactly the numbers it
// carries (providers/statusline_follow_up.h).
#include <string>
#include <vector>

namespace pelloquin {

enum class LaunchMode { Window, Headless, StatusLine, StatusLineFollowUp, Refused };

LaunchMode launchModeOf(const std::vector<std::string>& arguments);

inline constexpr const char* kRefusedArgumentsText = "Use Pelloquin.exe without extra arguments.";

}  // namespace pelloquin
