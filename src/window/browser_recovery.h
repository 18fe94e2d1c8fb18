#pragma once
// How the window answers a failed browser process, the way Microsoft advises
// for WebView2: a main-frame renderer that exited is reloaded; a browser
// process that exited is replaced by a new environment and controller on the
// same window; a renderer that stays unresponsive is reloaded once it has
// been so for kUnresponsiveTicks ticks of kUnresponsiveTickMs; failures of
// frames, helpers and the GPU leave the page as it is. Recoveries are
// bounded (kMaxRecoveries in any kRecoveryPeriodMs): past that, and for a
// failure whose kind cannot be read, the window gives up.
//
// Plain logic with the time passed in, so it is checked without a clock.
#include <array>
#include <cstdint>
#include <optional>

namespace pelloquin {

inline constexpr int kMaxRecoveries = 3;
inline constexpr std::uint64_t kRecoveryPeriodMs = 10 * 60 * 1000;
inline constexpr unsigned kUnresponsiveTickMs = 15000;
inline constexpr int kUnresponsiveTicks = 2;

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

// Watches a renderer reported unresponsive. The runtime repeats the report
// every few seconds until the renderer answers again; a tick with no report
// since the one before means it has answered.
class UnresponsiveWatch {
 public:
  enum class Tick { Idle, KeepWatching, Answered, Reload };

  // A report; true when it starts a watch (the caller starts the ticks).
  bool reported();
  // A tick of the watch's timer; after Answered or Reload the watch is over.
  Tick tick();
  bool watching() const { return watching_; }
  void stop() { *this = UnresponsiveWatch(); }

 private:
  bool watching_ = false;
  bool reportedSinceTick_ = false;
  int ticks_ = 0;
};

}  // namespace pelloquin
