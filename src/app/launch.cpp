#include "app/launch.h"

#include "app/command_line.h"
#include "app/notify_error.h"

namespace pelloquin {

int runPelloquin(const std::vector<std::string>& arguments) {
  switch (launchModeOf(arguments)) {
    case LaunchMode::Refused:
      notifyError(kRefusedArgumentsText);
      return 0;
    default:
      return 0;
  }
}

}  // namespace pelloquin
