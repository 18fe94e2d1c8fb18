#pragma once
// The window's taskbar button: its progress shows the used share of the
// lowest window (normal, paused when low, error when reached, none when
// nothing is known) and an overlay with an accessible description marks low
// and reached. The taskbar's interface can be asked for only once the shell
// has made the button (TaskbarButtonCreated); a glance that comes earlier
// waits for it, and a new button (Explorer restarted) is given the last one.
#include <windows.h>

#include <shobjidl.h>

#include <optional>

#include "window/com_ptr.h"
#include "window/desktop_feed.h"
#include "window/window_api.h"

namespace pelloquin {

class TaskbarButton {
 public:
  TaskbarButton(const WindowApi& api, HWND owner) : api_(api), owner_(owner) {}

  void buttonCreated(int dpi);
  void show(const DesktopGlance& glance, int dpi);

 private:
  void apply();

  const WindowApi& api_;
  HWND owner_;
  com_ptr<ITaskbarList3> taskbar_;
  std::optional<DesktopGlance> shown_;
  int dpi_ = 96;
};

}  // namespace pelloquin
