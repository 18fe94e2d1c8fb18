#pragma once
// Wall-clock time in whole Unix seconds, injectable so thresholds can be
// tested exactly.
#include <chrono>
#include <cstdint>
#include <functional>

namespace pelloquin {

using UnixClock = std::function<std::int64_t()>;

inline std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace pelloquin
