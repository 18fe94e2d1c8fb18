#pragma once
// A cancellable context: it ends once, either because it was cancelled (by its
// owner, or because its parent ended) or because its deadline passed, and it
// remembers which. Callbacks registered with `onDone` run once when it ends
// (at once, on the registering thread, if it has ended already); dropping the
// returned `Subscription` withdraws the callback and waits for it to finish if
// it is running on another thread. A `Context` is a cheap shared handle and is
// safe to use from any thread. Deadlines are kept on the steady clock and fired
// by one shared timer thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/error.h"

namespace pelloquin {

struct ContextState;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  class [[nodiscard]] Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void reset();

   private:
    friend class Context;
    friend struct ContextState;
    Subscription(std::weak_ptr<ContextState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<ContextState> state_;
    std::uint64_t id_ = 0;
  };

  // A context that never ends.
  static Context background();

  // Children end with their parent and, in addition, when cancelled or when
  // their own deadline passes. A child's deadline is never later than its
  // parent's.
  Context withCancel() const;
  Context withDeadline(Clock::time_point deadline) const;
  Context withTimeout(Clock::duration timeout) const;

  // Ends this context (and its children) with the cancelled error. Later calls
  // do nothing.
  void cancel() const;

  bool done() const;
  // Empty while the context runs; afterwards `cancelledError()` or
  // `deadlineError()`, recognised with Error::is.
  Error err() const;
  std::optional<Clock::time_point> deadline() const;

  // Blocks until the context ends or the timeout passes; true once it ended.
  bool waitFor(Clock::duration timeout) const;
  void wait() const;

  Subscription onDone(std::function<void()> callback) const;

  static const Error& cancelledError();
  static const Error& deadlineError();

 private:
  explicit Context(std::shared_ptr<ContextState> state) : state_(std::move(state)) {}
  std::shared_ptr<ContextState> state_;
};

}  // namespace pelloquin
