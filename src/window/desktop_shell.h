#pragma once
// The window's presence on the desktop beyond itself: the notification-area
// icon with its menu and notifications, and the taskbar button's progress,
// fed by the watcher through a DesktopFeed. It lives on the window thread,
// from the window's creation to its shutdown, and handles the messages that
// concern it before the window procedure sees them.
//
// Notifications are shown one at a time: the next once the shell says the
// last one is gone, or after kNoticeHoldMs when it says nothing (quiet time,
// an older shell).
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "window/desktop_feed.h"
#include "window/notify_icon.h"
#include "window/taskbar_button.h"
#include "window/window_api.h"

namespace pelloquin {

// Posted by the feed when it has something for the window.
inline constexpr UINT kDesktopFeedMessage = WM_APP + 4;
inline constexpr UINT_PTR kNoticeTimer = 4;
inline constexpr UINT kNoticeHoldMs = 10000;

// The menu's commands (WM_COMMAND identifiers).
inline constexpr UINT kOpenCommand = 0x5001;
inline constexpr UINT kRefreshCommand = 0x5002;
inline constexpr UINT kQuitCommand = 0x5003;

struct DesktopShellHooks {
  std::function<int()> dpi;
  // The window is shown; the page is to open on this tool's tab.
  std::function<void(const std::string& toolId)> showTool;
};

class DesktopShell {
 public:
  DesktopShell(const WindowApi& api, HWND window, std::shared_ptr<DesktopFeed> feed,
               DesktopShellHooks hooks);
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;
  ~DesktopShell();

  // The result of a message this handles; none for the window's own.
  std::optional<LRESULT> handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void takeFeed();
  void iconEvent(UINT event, WPARAM anchor);
  void showMenu(int x, int y);
  void command(UINT id);
  void restoreWindow();
  void showNextNotice();
  void noticeOver();

  const WindowApi& api_;
  HWND window_;
  std::shared_ptr<DesktopFeed> feed_;
  DesktopShellHooks hooks_;
  const UINT taskbarCreated_;
  const UINT taskbarButtonCreated_;
  NotifyIcon icon_;
  TaskbarButton button_;
  std::deque<DesktopNotice> notices_;
  bool noticeShowing_ = false;
  std::string noticeTool_;
};

}  // namespace pelloquin
