#pragma once
// Pelloquin's one notification-area icon, owned by the window: added with the
// latest glance, changed as glances come, shown again when Explorer restarts,
// removed when it goes. It is named by its window and id, never by a GUID: a
// GUID ties an icon to the executable's path, and Pelloquin is a portable
// program that users move.
#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>

#include "window/desktop_feed.h"
#include "window/desktop_icons.h"
#include "window/window_api.h"

namespace pelloquin {

// The message the shell sends the window about the icon.
inline constexpr UINT kNotifyIconMessage = WM_APP + 3;
inline constexpr UINT kNotifyIconId = 1;

class NotifyIcon {
 public:
  NotifyIcon(const WindowApi& api, HWND owner) : api_(api), owner_(owner) {}
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;
  ~NotifyIcon() { remove(); }

  // Shows the glance, adding the icon when it is not there yet.
  void show(const DesktopGlance& glance, int dpi);
  // Explorer restarted (TaskbarCreated): its icons are gone; adds ours again.
  void restore();
  // One notification through the icon; false when the shell refused it.
  bool notify(const DesktopNotice& notice, int dpi);
  void remove();

  // Whether the shell speaks the current protocol (NIN_SELECT and
  // WM_CONTEXTMENU in the low word of lParam) or the old one (mouse messages).
  bool currentProtocol() const { return version4_; }
  // The glance last shown; nothing known before the first.
  DesktopGlance glance() const { return shown_.value_or(DesktopGlance{}); }

 private:
  NOTIFYICONDATAW data() const;
  bool add();

  const WindowApi& api_;
  HWND owner_;
  bool added_ = false;
  bool version4_ = false;
  std::optional<DesktopGlance> shown_;
  int dpi_ = 96;
  UniqueIcon icon_;
  UniqueIcon balloonIcon_;
};

}  // namespace pelloquin
