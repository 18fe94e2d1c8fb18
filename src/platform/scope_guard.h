#pragma once
// Runs a callable when the scope ends, on every way out, unless dismissed
// first: the one-off cleanups (a temporary file removed, a child reaped) that
// have no resource type of their own.
#include <utility>

namespace pelloquin {

template <class Callback>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Callback callback) : callback_(std::move(callback)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() {
    if (armed_) callback_();
  }

  // The work is no longer needed: the scope ends without it.
  void dismiss() { armed_ = false; }

 private:
  Callback callback_;
  bool armed_ = true;
};

}  // namespace pelloquin
