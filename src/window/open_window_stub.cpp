// The stand-in for the native window where there is none (the native Linux
// build): the window mode says so and points at the headless mode.
#include "window/open_window.h"

namespace pelloquin {

Error openWindow(const std::string&, std::shared_ptr<DesktopFeed>, MonotonicClock) {
  return Error::make(
      "The native window is not available in this build. Start Pelloquin with --no-browser and "
      "open the address it prints.");
}

}  // namespace pelloquin
