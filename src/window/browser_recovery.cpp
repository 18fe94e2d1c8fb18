#include "window/browser_recovery.h"

namespace pelloquin {

Recovery recoveryFor(std::optional<std::int32_t> kind) {
  if (!kind) return Recovery::GiveUp;
  switch (*kind) {
    case 0:  // the browser process exited: its environment is gone with it
      return Recovery::ReplaceBrowser;
    case 1:  // the main frame's renderer exited; the runtime shows an error page
      return Recovery::Reload;
    case 2:  // a long script or a busy system: often passes by itself
      return Recovery::WatchUnresponsive;
    default:
      // A frame's renderer, a utility, sandbox, GPU or plug-in process, or an
      // unknown one: the runtime restarts what it needs, the page carries on.
      return *kind > 2 ? Recovery::CarryOn : Recovery::GiveUp;
  }
}

bool RecoveryBudget::spend(std::uint64_t nowMs) {
  // The oldest of the last kMaxRecoveries decides.
  if (spent_ == kMaxRecoveries && nowMs - spentAt_[0] < kRecoveryPeriodMs) return false;
  if (spent_ == kMaxRecoveries) {
    for (int i = 1; i < kMaxRecoveries; ++i) spentAt_[i - 1] = spentAt_[i];
    --spent_;
  }
  spentAt_[spent_++] = nowMs;
  return true;
}

bool UnresponsiveWatch::reported(std::uint64_t nowMs) {
  if (!since_ || nowMs - last_ > kUnresponsiveQuietGapMs) since_ = nowMs;
  last_ = nowMs;
  if (nowMs - *since_ < kUnresponsiveReloadMs) return false;
  stop();
  return true;
}

}  // namespace pelloquin
