#pragma once
// Times repeated tool searches and prints the figures: the median and the
// 90th percentile of one search, in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace pelloquin::bench {

inline void timeSearch(const char* label, int rounds, const std::function<bool()>& search) {
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(rounds));
  bool found = false;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    found = search();
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("%-44s %s  median %9.1f us  p90 %9.1f us  (%d rounds)\n", label,
              found ? "found    " : "not found", micros[micros.size() / 2],
              micros[micros.size() * 9 / 10], rounds);
}

}  // namespace pelloquin::bench
