#pragma once
// Window mode: shows the dashboard at `address` in a native window that hosts
// the WebView2 runtime, on the calling thread, and returns when the window has
// closed: with no error after an ordinary close, else with the text to show.
// While the window exists, `feed` drives its notification-area icon, its
// notifications and its taskbar button (desktop_feed.h); it may be null.
// `clock` times the browser's recoveries; the system's tick count unless given.
#include <memory>
#include <string>

#include "platform/error.h"
#include "window/browser_recovery.h"
#include "window/desktop_feed.h"

namespace pelloquin {

Error openWindow(const std::string& address, std::shared_ptr<DesktopFeed> feed,
                 MonotonicClock clock = nullptr);

}  // namespace pelloquin
