#include "app/command_line.h"

#include "providers/statusline_follow_up.h"

namespace pelloquin {

LaunchMode launchModeOf(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return LaunchMode::Window;
  if (arguments.size() == 1 && arguments[0] == "--no-browser") return LaunchMode::Headless;
  if (arguments.size() == 1 && arguments[0] == "--claude-statusline") return LaunchMode::StatusLine;
  if (parseFollowUpArguments(arguments)) return LaunchMode::StatusLineFollowUp;
  return LaunchMode::Refused;
}

}  // namespace pelloquin
