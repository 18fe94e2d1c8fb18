#include "dashboard/watcher.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace pelloquin {

Watcher::Watcher(WatcherOptions options)
    : options_(std::move(options)),
      plan_(options_.tools, options_.times),
      active_(options_.active) {}

Watcher::~Watcher() { stop(); }

void Watcher::start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void Watcher::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.cancel();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Watcher::known(std::string_view tool, const View& view) {
  std::vector<Crossing> crossings;
  {
    std::lock_guard lock(mutex_);
    std::int64_t now = options_.clock();
    crossings = memory_.note(tool, view, now);
    plan_.read(tool, &view, now);
    poked_ = true;
  }
  wake_.notify_all();
  tell(crossings);
}

void Watcher::reportChanged(std::string_view tool) {
  {
    std::lock_guard lock(mutex_);
    plan_.reportChanged(tool);
    poked_ = true;
  }
  wake_.notify_all();
}

void Watcher::refresh() {
  {
    std::lock_guard lock(mutex_);
    plan_.refreshAll();
    poked_ = true;
  }
  wake_.notify_all();
}

void Watcher::setActive(bool active) {
  {
    std::lock_guard lock(mutex_);
    if (active_ == active) return;
    active_ = active;
    poked_ = true;
  }
  wake_.notify_all();
}

void Watcher::tell(const std::vector<Crossing>& crossings) {
  if (!options_.told) return;
  std::lock_guard lock(tellMutex_);
  try {
    options_.told(crossings);
  } catch (const std::exception&) {
    // What the desktop shows is retold at the next change; the watcher goes on.
  }
}

void Watcher::run() {
  std::unique_lock lock(mutex_);
  std::int64_t lastTold = 0;
  while (!stopping_) {
    std::int64_t now = options_.clock();
    std::vector<Crossing> resets = memory_.resetsDue(now);
    if (!resets.empty() || now - lastTold >= options_.retellEvery) {
      lastTold = now;
      lock.unlock();
      tell(resets);
      lock.lock();
      continue;
    }
    std::vector<std::string> due = active_ ? plan_.due(now) : std::vector<std::string>{};
    if (!due.empty()) {
      // Marked as read now, so a read that fails or finds the tool busy waits
      // for its next turn rather than starting again at once.
      plan_.read(due.front(), nullptr, now);
      lock.unlock();
      try {
        (void)options_.read(due.front(), stopped_);
      } catch (const std::exception&) {
        // The dashboard turns a provider's failure into a reading; anything
        // else thrown here leaves the tool for its next turn.
      }
      lock.lock();
      continue;
    }
    std::int64_t wakeAt = lastTold + options_.retellEvery;
    if (active_) wakeAt = std::min(wakeAt, plan_.nextDue(now));
    wake_.wait_for(lock, options_.second * std::max<std::int64_t>(wakeAt - now, 1),
                   [this] { return poked_ || stopping_; });
    poked_ = false;
  }
}

}  // namespace pelloquin
