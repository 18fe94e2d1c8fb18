#pragma once
// The launch mode, chosen by the arguments after the program name (whole and
// case-sensitive): none for the window, exactly "--no-browser" for headless,
// exactly "--claude-statusline" for the status line, and the status line's
// own follow-up: its internal argument followed by exactly the numbers it
// carries (providers/statusline_follow_up.h). Anything else is refused.
#include <string>
#include <vector>

namespace pelloquin {

enum class LaunchMode { Window, Headless, StatusLine, StatusLineFollowUp, Refused };

LaunchMode launchModeOf(const std::vector<std::string>& arguments);

inline constexpr const char* kRefusedArgumentsText = "Use Pelloquin.exe without extra arguments.";

}  // namespace pelloquin
