#include "window/desktop_feed.h"

#include <utility>

namespace pelloquin {

void DesktopFeed::publish(DesktopGlance glance) {
  std::lock_guard lock(mutex_);
  glance_ = std::move(glance);
  wakeLocked();
}

void DesktopFeed::notify(DesktopNotice notice) {
  std::lock_guard lock(mutex_);
  notices_.push_back(std::move(notice));
  wakeLocked();
}

void DesktopFeed::attach(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
  if (glance_ || !notices_.empty()) wakeLocked();
}

DesktopFeed::Delivery DesktopFeed::take() {
  std::lock_guard lock(mutex_);
  Delivery delivery{std::exchange(glance_, std::nullopt), {}};
  delivery.notices.assign(std::make_move_iterator(notices_.begin()),
                          std::make_move_iterator(notices_.end()));
  notices_.clear();
  return delivery;
}

// Under the lock, so a window that detaches is never woken afterwards.
void DesktopFeed::wakeLocked() {
  if (wake_) wake_();
}

}  // namespace pelloquin
