/*
 * Keeps one notification-area icon in step with the latest glance and sends notices through it.
 * Every shell call starts from the same window and id, and a flag remembers whether the icon was
 * added. Showing a glance changes the icon or adds it; a notice first makes sure it is there, and
 * removal clears the flag.
 */
#include "window/notify_icon.h"

#include <algorithm>

#include "window/glance_art.h"
#include "window/shell_text.h"

namespace pelloquin {
namespace {

constexpr char kPlainTip[] = "Pelloquin";

template <std::size_t N>
void copyInto(WCHAR (&field)[N], std::string_view text) {
  // One unit is held back for the terminator: a 128-unit field takes at most 127 units of text.
  std::u16string fitted = fitUnits(text, N - 1);
  std::copy(fitted.begin(), fitted.end(), field);
  field[fitted.size()] = L'\0';
}

}  // namespace

NOTIFYICONDATAW NotifyIcon::data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kNotifyIconId;
  return data;
}

void NotifyIcon::show(const DesktopGlance& glance, int dpi) {
  // Kept before the shell is asked, so a failed add still leaves restore() and notify() the latest
  // glance to retry with.
  shown_ = glance;
  dpi_ = dpi;
  const int size = iconSize(api_, SM_CXSMICON, dpi);
  icon_ = glance.percentLeft
              ? iconFromArt(api_, drawGlanceIcon(size, *glance.percentLeft, glance.level))
              : programIcon(api_, size);
  NOTIFYICONDATAW update = data();
  // Under version 4 the shell hides the standard tooltip unless NIF_SHOWTIP is set.
  update.uFlags = NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_MESSAGE;
  update.uCallbackMessage = kNotifyIconMessage;
  update.hIcon = icon_.get();
  copyInto(update.szTip, glance.tooltip.empty() ? kPlainTip : glance.tooltip);
  if (added_ && api_.Shell_NotifyIconW(NIM_MODIFY, &update)) return;
  // Not there yet, or gone with an Explorer that restarted unseen. (With no
  // notification area yet, TaskbarCreated brings the next try.)
  if (!api_.Shell_NotifyIconW(NIM_ADD, &update)) return;
  added_ = true;
  // The version belongs to the added icon, so it must be set again after each add.
  NOTIFYICONDATAW version = data();
  version.uVersion = NOTIFYICON_VERSION_4;
  version4_ = api_.Shell_NotifyIconW(NIM_SETVERSION, &version);
}

void NotifyIcon::restore() {
  // Makes show() skip NIM_MODIFY and go straight to NIM_ADD.
  added_ = false;
  show(shown_.value_or(DesktopGlance{}), dpi_);
}

bool NotifyIcon::notify(const DesktopNotice& notice, int dpi) {
  if (!added_) show(shown_.value_or(DesktopGlance{}), dpi);
  if (!added_) return false;
  balloonIcon_ = programIcon(api_, iconSize(api_, SM_CXICON, dpi));
  NOTIFYICONDATAW balloon = data();
  balloon.uFlags = NIF_INFO;
  copyInto(balloon.szInfoTitle, notice.title);
  copyInto(balloon.szInfo, notice.text);
  balloon.dwInfoFlags = NIIF_RESPECT_QUIET_TIME;
  if (balloonIcon_) {
    balloon.dwInfoFlags |= NIIF_USER | NIIF_LARGE_ICON;
    balloon.hBalloonIcon = balloonIcon_.get();
  } else {
    balloon.dwInfoFlags |= NIIF_INFO;
  }
  return api_.Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

void NotifyIcon::remove() {
  if (!added_) return;
  NOTIFYICONDATAW gone = data();
  api_.Shell_NotifyIconW(NIM_DELETE, &gone);
  added_ = false;
}

}  // namespace pelloquin
