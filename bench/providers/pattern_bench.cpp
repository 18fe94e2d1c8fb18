// Prints the time the two pattern matchers take over 1 MiB inputs built to
// make a backtracking matcher go quadratic (best of 5 runs each).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "providers/text_patterns.h"

namespace {

std::string repeat(const std::string& piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

template <class F>
double bestMilliseconds(F&& run) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  return best;
}

}  // namespace

int main() {
  using pelloquin::emailPattern;
  using pelloquin::safeGroupPattern;
  constexpr std::size_t kSize = 1 << 20;
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"local part without @", repeat("a", kSize)},
      {"@ after every letter", repeat("a@", kSize)},
      {"domain without a final dot", "a@" + repeat("b", kSize - 2)},
      {"dots never followed by two letters", "a@" + repeat("b.1", kSize - 2)},
      {"many short tries", repeat("a@b.c ", kSize)},
      {"Kelvin signs", repeat("\xE2\x84\xAA", kSize)},
  };
  std::size_t sink = 0;
  for (const auto& [name, text] : inputs) {
    double ms = bestMilliseconds([&] {
      auto found = emailPattern.find(text);
      sink += found ? found->size() : 1;
    });
    std::printf("emailPattern      %-36s %8.2f ms\n", name, ms);
  }
  std::string group = repeat("a", kSize);
  double ms = bestMilliseconds([&] { sink += safeGroupPattern.matches(group); });
  std::printf("safeGroupPattern  %-36s %8.2f ms\n", "1 MiB of letters", ms);
  return sink == 0 ? 1 : 0;
}
