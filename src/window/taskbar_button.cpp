#include "window/taskbar_button.h"

#include <algorithm>
#include <cmath>

#include "window/desktop_icons.h"
#include "window/glance_art.h"

namespace pelloquin {
namespace {

// {56fdf344-fd6d-11d0-958a-006097c9a090}
constexpr CLSID kTaskbarListClass = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
// {ea1afb91-9e28-4b86-90e9-9e9f8a5eefaf}
constexpr IID kTaskbarList3 = {
    0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};
constexpr ULONGLONG kProgressTotal = 100;

TBPFLAG progressState(const DesktopGlance& glance) {
  if (!glance.percentLeft) return TBPF_NOPROGRESS;
  switch (glance.level) {
    case DesktopLevel::Normal:
      return TBPF_NORMAL;
    case DesktopLevel::Low:
      return TBPF_PAUSED;
    case DesktopLevel::Reached:
      return TBPF_ERROR;
  }
  return TBPF_NOPROGRESS;
}

}  // namespace

void TaskbarButton::buttonCreated(int dpi) {
  dpi_ = dpi;
  if (!taskbar_) {
    void* made = nullptr;
    if (FAILED(api_.CoCreateInstance(kTaskbarListClass, nullptr, CLSCTX_INPROC_SERVER,
                                     kTaskbarList3, &made)) ||
        !made) {
      return;
    }
    taskbar_ = com_ptr<ITaskbarList3>::adopt(static_cast<ITaskbarList3*>(made));
    if (FAILED(taskbar_->HrInit())) {
      taskbar_.reset();
      return;
    }
  }
  apply();
}

void TaskbarButton::show(const DesktopGlance& glance, int dpi) {
  shown_ = glance;
  dpi_ = dpi;
  apply();
}

void TaskbarButton::apply() {
  if (!taskbar_ || !shown_) return;
  const DesktopGlance& glance = *shown_;
  const TBPFLAG state = progressState(glance);
  if (state != TBPF_NOPROGRESS) {
    const double used = std::clamp(glance.usedShare, 0.0, 1.0);
    taskbar_->SetProgressValue(owner_, static_cast<ULONGLONG>(std::lround(used * kProgressTotal)),
                               kProgressTotal);
  }
  // After the value, which would otherwise bring back the normal state.
  taskbar_->SetProgressState(owner_, state);

  const bool marked = glance.percentLeft && glance.level != DesktopLevel::Normal;
  if (!marked) {
    taskbar_->SetOverlayIcon(owner_, nullptr, nullptr);
    return;
  }
  // The taskbar keeps a copy of the overlay; ours goes when this returns.
  UniqueIcon overlay =
      iconFromArt(api_, drawLevelOverlay(iconSize(api_, SM_CXSMICON, dpi_), glance.level));
  taskbar_->SetOverlayIcon(owner_, overlay.get(),
                           glance.level == DesktopLevel::Low ? L"Running low" : L"Limit reached");
}

}  // namespace pelloquin
