// The status-line process against an empty static Windows program (not a
// test): paired runs in one invocation, alternating which of the pair starts
// first, so a machine that slows down or speeds up weighs on both alike. The
// status line gets the input without "rate_limits" (no tool run, no file
// written), so the figure is the program's own start and exit. Prints each
// one's median and the median of the per-pair ratios.
// Usage: statusline_ratio <wine-exec.sh> <Pelloquin.exe> <empty_program.exe> [pairs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/launched_program.h"

using namespace std::chrono_literals;
using pelloquin::test_support::runToEnd;

namespace {

double runMs(const std::vector<std::string>& command, int* failures) {
  auto start = std::chrono::steady_clock::now();
  int code = -1;
  runToEnd(command, 30s, &code);
  *failures += code != 0;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(
        stderr,
        "usage: statusline_ratio <wine-exec.sh> <Pelloquin.exe> <empty_program.exe> [pairs]\n");
    return 2;
  }
  int pairs = argc > 4 ? std::atoi(argv[4]) : 30;
  // The input goes in through a shell, as Claude Code pipes it.
  const std::string input = R"({"session_id":"s","model":{"id":"claude-opus"}})";
  std::vector<std::string> statusLine = {
      "/bin/sh", "-c", "printf '%s' '" + input + "' | \"$0\" \"$1\" --claude-statusline >/dev/null",
      argv[1], argv[2]};
  std::vector<std::string> empty = {"/bin/sh", "-c", "\"$0\" \"$1\" </dev/null >/dev/null", argv[1],
                                    argv[3]};

  int lineFailures = 0, emptyFailures = 0;
  runMs(empty, &emptyFailures);  // the first start warms Wine's server and file cache
  runMs(statusLine, &lineFailures);
  lineFailures = emptyFailures = 0;
  std::vector<double> lineMs, emptyMs, ratios;
  for (int i = 0; i < pairs; ++i) {
    double line = 0, base = 0;
    if (i % 2 == 0) {
      base = runMs(empty, &emptyFailures);
      line = runMs(statusLine, &lineFailures);
    } else {
      line = runMs(statusLine, &lineFailures);
      base = runMs(empty, &emptyFailures);
    }
    lineMs.push_back(line);
    emptyMs.push_back(base);
    ratios.push_back(line / base);
  }
  std::printf(
      "status line under Wine, %d pairs (exited non-zero: %d status lines, %d empty programs): "
      "status line median %.1f ms, empty program median %.1f ms, ratio median %.2f (min %.2f, max "
      "%.2f)\n",
      pairs, lineFailures, emptyFailures, median(lineMs), median(emptyMs), median(ratios),
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
