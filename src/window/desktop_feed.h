#pragma once
// What the desktop shows besides the page: the notification-area icon with
// its tooltip, the taskbar button's progress, and notifications. The watcher
// composes the texts and figures; the window shows them.
//
// DesktopFeed is the mailbox between them and is thread-safe: any thread
// publishes a glance or queues a notice; the window thread takes the latest
// glance and the queued notices when it is woken. What arrives before the
// window exists is kept for it.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelloquin {

enum class DesktopLevel { Normal, Low, Reached };

// What the icon, its tooltip and the taskbar button show.
struct DesktopGlance {
  // The lowest percent left of all tools, as the page shows it; none: nothing known.
  std::optional<int> percentLeft;
  DesktopLevel level = DesktopLevel::Normal;
  // 0..1, the used share of that lowest window (the taskbar's progress).
  double usedShare = 0;
  // UTF-8, at most 127 UTF-16 units; empty: "Pelloquin".
  std::string tooltip;
};

// One notification.
struct DesktopNotice {
  std::string title;   // e.g. "Codex"
  std::string text;    // e.g. "5-hour limit running low: 18% left, resets in 1h 20m"
  std::string toolId;  // the tab a click opens
  DesktopLevel level = DesktopLevel::Normal;
};

class DesktopFeed {
 public:
  void publish(DesktopGlance glance);
  void notify(DesktopNotice notice);

  // The "Refresh" menu item, set by the app before the window opens; any
  // thread may call it.
  std::function<void()> refresh;

  // The window's side. `wake` is called, from the publishing thread, after
  // each publish or notify (and once at once when something is waiting); it
  // must only post to the window thread. An empty `wake` detaches.
  void attach(std::function<void()> wake);
  struct Delivery {
    std::optional<DesktopGlance> glance;  // none: unchanged since the last take
    std::vector<DesktopNotice> notices;
  };
  Delivery take();

 private:
  void wakeLocked();

  std::mutex mutex_;
  std::optional<DesktopGlance> glance_;
  std::deque<DesktopNotice> notices_;
  std::function<void()> wake_;
};

}  // namespace pelloquin
