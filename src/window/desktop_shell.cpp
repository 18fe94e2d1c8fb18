#include "window/desktop_shell.h"

#include <utility>

#include "window/window_object.h"

namespace pelloquin {
namespace {

// The anchor of an icon event in the current protocol: screen coordinates.
int anchorX(WPARAM anchor) { return static_cast<short>(LOWORD(anchor)); }
int anchorY(WPARAM anchor) { return static_cast<short>(HIWORD(anchor)); }

}  // namespace

DesktopShell::DesktopShell(const WindowApi& api, HWND window, std::shared_ptr<DesktopFeed> feed,
                           DesktopShellHooks hooks)
    : api_(api),
      window_(window),
      feed_(std::move(feed)),
      hooks_(std::move(hooks)),
      taskbarCreated_(api.RegisterWindowMessageW(L"TaskbarCreated")),
      taskbarButtonCreated_(api.RegisterWindowMessageW(L"TaskbarButtonCreated")),
      icon_(api, window),
      button_(api, window) {
  // Pelloquin's plain icon until the first glance.
  icon_.show(DesktopGlance{}, hooks_.dpi());
  if (feed_) {
    auto post = api_.PostMessageW;
    feed_->attach([post, window] { post(window, kDesktopFeedMessage, 0, 0); });
  }
}

DesktopShell::~DesktopShell() {
  if (feed_) feed_->attach({});
  api_.KillTimer(window_, kNoticeTimer);
  icon_.remove();
}

std::optional<LRESULT> DesktopShell::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDesktopFeedMessage) {
    takeFeed();
    return 0;
  }
  if (message == kNotifyIconMessage) {
    iconEvent(icon_.currentProtocol() ? LOWORD(lParam) : static_cast<UINT>(lParam), wParam);
    return 0;
  }
  // Registered messages are never zero; a failed registration matches nothing.
  if (taskbarCreated_ && message == taskbarCreated_) {
    icon_.restore();
    return 0;
  }
  if (taskbarButtonCreated_ && message == taskbarButtonCreated_) {
    button_.buttonCreated(hooks_.dpi());
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == 0) {
    const UINT id = LOWORD(wParam);
    if (id == kOpenCommand || id == kRefreshCommand || id == kQuitCommand) {
      command(id);
      return 0;
    }
  }
  if (message == WM_TIMER && wParam == kNoticeTimer) {
    noticeOver();
    return 0;
  }
  if (message == WM_DPICHANGED) icon_.show(icon_.glance(), HIWORD(wParam));
  return std::nullopt;
}

void DesktopShell::takeFeed() {
  if (!feed_) return;
  DesktopFeed::Delivery delivery = feed_->take();
  if (delivery.glance) {
    const int dpi = hooks_.dpi();
    icon_.show(*delivery.glance, dpi);
    button_.show(*delivery.glance, dpi);
  }
  for (DesktopNotice& notice : delivery.notices) notices_.push_back(std::move(notice));
  showNextNotice();
}

void DesktopShell::iconEvent(UINT event, WPARAM anchor) {
  const bool current = icon_.currentProtocol();
  switch (event) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
      if (current) restoreWindow();
      return;
    case WM_LBUTTONUP:
      if (!current) restoreWindow();
      return;
    case WM_CONTEXTMENU:
      if (current) showMenu(anchorX(anchor), anchorY(anchor));
      return;
    case WM_RBUTTONUP:
      if (!current) {
        POINT cursor{};
        api_.GetCursorPos(&cursor);
        showMenu(cursor.x, cursor.y);
      }
      return;
    case NIN_BALLOONUSERCLICK:
      restoreWindow();
      hooks_.showTool(noticeTool_);
      noticeOver();
      return;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
      noticeOver();
      return;
    default:
      return;
  }
}

void DesktopShell::showMenu(int x, int y) {
  UniqueMenu menu(api_.CreatePopupMenu());
  if (!menu) return;
  api_.AppendMenuW(menu.get(), MF_STRING, kOpenCommand, L"Open Pelloquin");
  api_.AppendMenuW(menu.get(), MF_STRING, kRefreshCommand, L"Refresh");
  api_.AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  api_.AppendMenuW(menu.get(), MF_STRING, kQuitCommand, L"Quit");
  api_.SetMenuDefaultItem(menu.get(), kOpenCommand, FALSE);
  // The menu closes when the user clicks elsewhere only if the window is
  // in front; the empty message after it lets the menu end properly.
  api_.SetForegroundWindow(window_);
  api_.TrackPopupMenuEx(menu.get(), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, x, y, window_, nullptr);
  api_.PostMessageW(window_, WM_NULL, 0, 0);
}

void DesktopShell::command(UINT id) {
  switch (id) {
    case kOpenCommand:
      restoreWindow();
      return;
    case kRefreshCommand:
      if (feed_ && feed_->refresh) feed_->refresh();
      return;
    case kQuitCommand:
      api_.PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    default:
      return;
  }
}

void DesktopShell::restoreWindow() {
  api_.ShowWindow(window_, api_.IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  api_.SetForegroundWindow(window_);
}

void DesktopShell::showNextNotice() {
  while (!noticeShowing_ && !notices_.empty()) {
    DesktopNotice notice = std::move(notices_.front());
    notices_.pop_front();
    if (!icon_.notify(notice, hooks_.dpi())) continue;
    noticeShowing_ = true;
    noticeTool_ = notice.toolId;
    api_.SetTimer(window_, kNoticeTimer, kNoticeHoldMs, nullptr);
  }
}

void DesktopShell::noticeOver() {
  api_.KillTimer(window_, kNoticeTimer);
  noticeShowing_ = false;
  showNextNotice();
}

}  // namespace pelloquin
