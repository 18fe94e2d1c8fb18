#pragma once
// The one-entry queue on which the serving task reports that serving ended,
// with the error that ended it (none for a stop): the first report is kept,
// later ones are dropped, and nobody ever blocks putting one.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/error.h"

namespace pelloquin {

class ServingEnd {
 public:
  void put(Error result) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      ended_ = true;
      result_ = std::move(result);
    }
    changed_.notify_all();
  }

  // True once serving has ended; waits at most until `deadline`.
  bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return ended_; });
  }

  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  // The error of the first report; none before a report, or after a stop.
  Error result() {
    std::lock_guard lock(mutex_);
    return result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  Error result_;
};

}  // namespace pelloquin
