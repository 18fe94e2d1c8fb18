#pragma once
// How the window answers a failed browser process, the way Microsoft advises
// for WebView2: a main-frame renderer that exited is reloaded; a browser
// process that exited is replaced by a new environment and controller on the
// same window; a renderer that stays unresponsive is reloaded once it has
// been reported so for kUnresponsiveReloadMs with no quiet gap between
// reports; failures of frames, helpers and the GPU leave the page as it is.
// A reload whose load fails is made again. Recoveries are bounded
// (kMaxRecoveries in any kRecoveryPeriodMs): past that, and for a failure
// whose kind cannot be read, the window gives up.
//
// Plain logic with the time passed in, so it is checked without a clock.
#include <array>
#include <cstdint>
#include <optional>

namespace pelloquin {

// Milliseconds on a monotonic clock: the system's tick count in the program.
using MonotonicClock = std::uint64_t (*)();

inline constexpr int kMaxRecoveries = 3;
inline constexpr std::uint64_t kRecoveryPeriodMs = 10 * 60 * 1000;
inline constexpr std::uint64_t kUnresponsiveReloadMs = 30000;
// The runtime repeats its report every few seconds while the renderer stays
// unresponsive; a silence longer than this means it answered in between.
inline constexpr std::uint64_t kUnresponsiveQuietGapMs = 15000;

enum class Recovery { CarryOn, Reload, ReplaceBrowser, WatchUnresponsive, GiveUp };

// The answer to a ProcessFailed event of `kind` (none when it cannot be read).
Recovery recoveryFor(std::optional<std::int32_t> kind);

// Allows at most kMaxRecoveries in any kRecoveryPeriodMs.
class RecoveryBudget {
 public:
  // Spends one recovery at `nowMs` (a monotonic clock); false when the
  // budget is used up, and nothing is spent then.
  bool spend(std::uint64_t nowMs);

 private:
  std::array<std::uint64_t, kMaxRecoveries> spentAt_{};
  int spent_ = 0;
};

// Watches a renderer reported unresponsive, from the reports alone: a run of
// reports with no gap longer than kUnresponsiveQuietGapMs is one episode.
class UnresponsiveWatch {
 public:
  // A report at `nowMs` (a monotonic clock); true when its episode has lasted
  // kUnresponsiveReloadMs, and the renderer is to be reloaded. The watch then
  // starts afresh.
  bool reported(std::uint64_t nowMs);
  void stop() { *this = UnresponsiveWatch(); }

 private:
  std::optional<std::uint64_t> since_;
  std::uint64_t last_ = 0;
};

}  // namespace pelloquin
