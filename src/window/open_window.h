#pragma once
// Window mode: shows the dashboard at `address` in a native window that hosts
// the WebView2 runtime, on the calling thread, and returns when the window has
// closed: with no error after an ordinary close, else with the text to show.
// `clock` times the browser's recoveries; the system's tick count unless given.
#include <string>

#include "platform/error.h"
#include "window/browser_recovery.h"

namespace pelloquin {

Error openWindow(const std::string& address, MonotonicClock clock = nullptr);

}  // namespace pelloquin
