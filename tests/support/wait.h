#pragma once
// Waiting in tests: a condition is polled until it holds or a deadline
// passes, so a test never spins forever and never bets on a fixed sleep.
#include <chrono>
#include <thread>

namespace pelloquin::test_support {

// True as soon as `condition()` holds; false once `timeout` has passed
// without it.
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace pelloquin::test_support
