// Builds without the native window (Linux, and Windows until it is built).
#include "window/open_window.h"

namespace pelloquin {

Error openWindow(const std::string&) {
  return Error::make(
      "The native window is not available in this build. Start Pelloquin with --no-browser and "
      "open the address it prints.");
}

}  // namespace pelloquin
