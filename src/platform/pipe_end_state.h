#pragma once
// The state that one parent end of a child's pipe shares between the thread
// transferring through it and a thread that closes it, on both platforms.
// Whoever finishes last releases the end's handles: `close` when no transfer
// is under way, else the transfer as it ends (woken by `close`). Guarded by
// its own lock; the handles themselves are the platform's.
#include <mutex>

namespace pelloquin {

class PipeEndState {
 public:
  // Starts a transfer; false once the end is closed.
  bool begin() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    busy_ = true;
    return true;
  }

  // Ends a transfer. True when the end was closed meanwhile, in which case
  // `release` has run.
  template <class Release>
  bool end(Release release) {
    std::lock_guard lock(mutex_);
    busy_ = false;
    if (closed_) release();
    return closed_;
  }

  // Closes once: wakes a transfer under way, or else releases at once.
  template <class Wake, class Release>
  void close(Wake wake, Release release) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (busy_)
      wake();
    else
      release();
  }

 private:
  std::mutex mutex_;
  bool closed_ = false;
  bool busy_ = false;
};

}  // namespace pelloquin
