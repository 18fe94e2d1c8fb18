#include "platform/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pelloquin {

struct ContextState : std::enable_shared_from_this<ContextState> {
  std::mutex mutex;
  std::condition_variable changed;
  Error reason;
  std::optional<Context::Clock::time_point> deadline;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  std::uint64_t nextId = 1;
  std::uint64_t runningId = 0;
  std::thread::id runningThread;
  Context::Subscription parentLink;

  // Callbacks are taken one at a time under the lock, so a subscription that
  // is withdrawn before its turn never runs, and one that is running is
  // waited for.
  void finish(const Error& why) {
    std::unique_lock lock(mutex);
    if (reason) return;
    reason = why;
    changed.notify_all();
    while (!callbacks.empty()) {
      auto first = callbacks.begin();
      std::function<void()> callback = std::move(first->second);
      runningId = first->first;
      runningThread = std::this_thread::get_id();
      callbacks.erase(first);
      lock.unlock();
      callback();
      lock.lock();
      runningId = 0;
      changed.notify_all();
    }
  }

  void unsubscribe(std::uint64_t id) {
    std::unique_lock lock(mutex);
    if (callbacks.erase(id) > 0) return;
    if (runningThread == std::this_thread::get_id()) return;  // withdrawn from inside a callback
    changed.wait(lock, [&] { return runningId != id; });
  }
};

namespace {

// One thread fires every deadline. It holds contexts weakly, so a context
// that is dropped before its deadline costs nothing more.
class DeadlineTimer {
 public:
  static DeadlineTimer& instance() {
    static DeadlineTimer timer;
    return timer;
  }

  void schedule(Context::Clock::time_point when, std::weak_ptr<ContextState> state) {
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      pending_.emplace(when, std::move(state));
    }
    wake_.notify_one();
  }

  ~DeadlineTimer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = pending_.begin();
      if (Context::Clock::now() < first->first) {
        wake_.wait_until(lock, first->first);
        continue;
      }
      std::weak_ptr<ContextState> weak = std::move(first->second);
      pending_.erase(first);
      lock.unlock();
      if (auto state = weak.lock()) state->finish(Context::deadlineError());
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Context::Clock::time_point, std::weak_ptr<ContextState>> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

const Error& Context::cancelledError() {
  static const Error error = Error::make("context cancelled");
  return error;
}

const Error& Context::deadlineError() {
  static const Error error = Error::make("context deadline exceeded");
  return error;
}

Context Context::background() { return Context(std::make_shared<ContextState>()); }

Context Context::withCancel() const {
  auto child = std::make_shared<ContextState>();
  {
    std::lock_guard lock(state_->mutex);
    child->deadline = state_->deadline;
  }
  std::weak_ptr<ContextState> weakChild = child;
  std::weak_ptr<ContextState> weakParent = state_;
  child->parentLink = Context(state_).onDone([weakChild, weakParent] {
    auto c = weakChild.lock();
    auto p = weakParent.lock();
    if (c && p) c->finish(p->reason);
  });
  return Context(child);
}

Context Context::withDeadline(Clock::time_point when) const {
  Context child = withCancel();
  bool earlier = false;
  {
    std::lock_guard lock(child.state_->mutex);
    if (!child.state_->deadline || when < *child.state_->deadline) {
      child.state_->deadline = when;
      earlier = true;
    }
  }
  if (earlier) {
    if (when <= Clock::now()) {
      child.state_->finish(deadlineError());
    } else {
      DeadlineTimer::instance().schedule(when, child.state_);
    }
  }
  return child;
}

Context Context::withTimeout(Clock::duration timeout) const {
  return withDeadline(Clock::now() + timeout);
}

void Context::cancel() const { state_->finish(cancelledError()); }

bool Context::done() const {
  std::lock_guard lock(state_->mutex);
  return state_->reason.failed();
}

Error Context::err() const {
  std::lock_guard lock(state_->mutex);
  return state_->reason;
}

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::lock_guard lock(state_->mutex);
  return state_->deadline;
}

bool Context::waitFor(Clock::duration timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->reason.failed(); });
}

void Context::wait() const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->reason.failed(); });
}

Context::Subscription Context::onDone(std::function<void()> callback) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->reason) {
      std::uint64_t id = state_->nextId++;
      state_->callbacks.emplace(id, std::move(callback));
      return Subscription(state_, id);
    }
  }
  callback();
  return Subscription();
}

Context::Subscription::Subscription(Subscription&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

Context::Subscription& Context::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Context::Subscription::~Subscription() { reset(); }

void Context::Subscription::reset() {
  if (id_ == 0) return;
  if (auto state = state_.lock()) state->unsubscribe(id_);
  state_.reset();
  id_ = 0;
}

}  // namespace pelloquin
