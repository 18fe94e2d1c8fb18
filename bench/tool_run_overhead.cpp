// Prints what runCLI's machinery (pipes, copying threads, bounded capture,
// the context binding) costs over a bare start of the same program: the fake
// tool, started with its streams on the null device and waited for.
//
//   tool_run_overhead [FAKE_TOOL_PATH] [RUNS]
//
// Natively: build/native-release/bench/tool_run_overhead. Under Wine, inside a
// throwaway prefix (source scripts/wine-session.sh; pelloquin_wine_session):
// wine build/windows/bench/tool_run_overhead.exe. The fake tool defaults to the
// one built beside the tests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/process.h"
#include "tools/tool_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double timeOnce(const std::function<bool()>& once) {
  auto start = Clock::now();
  if (!once()) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print(const char* what, const std::vector<double>& ms) {
  std::printf("%-22s min %8.2f ms  median %8.2f ms  max %8.2f ms  (%zu runs)\n", what, ms.front(),
              ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
#ifdef _WIN32
  const char* name = "fake_tool.exe";
#else
  const char* name = "fake_tool";
#endif
  std::string tool =
      argc > 1 && argv[1][0] != '\0'
          ? argv[1]
          : (fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "tests" / name).string();
  int runs = argc > 2 ? std::atoi(argv[2]) : 30;
  if (runs < 1) runs = 1;
  std::printf("tool: %s\n", tool.c_str());

  auto ctx = pelloquin::Context::background().withTimeout(std::chrono::seconds(600));
  pelloquin::ToolLocation location{.program = tool, .leadingArguments = {}};
  auto bareStart = [&] {
    auto started = pelloquin::Process::start({.program = tool});
    return started.ok() && started->wait().ok();
  };
  auto fullRun = [&] { return !pelloquin::runLocated(ctx, location, {"x"}).error.failed(); };

  // Interleaved, so a machine that slows down or speeds up meanwhile weighs
  // on both alike.
  std::vector<double> bare, full;
  for (int i = 0; i < runs; ++i) {
    bare.push_back(timeOnce(bareStart));
    full.push_back(timeOnce(fullRun));
  }
  std::sort(bare.begin(), bare.end());
  std::sort(full.begin(), full.end());

  print("bare start and wait", bare);
  print("runCLI of the tool", full);
  std::printf("overhead (median)      %8.2f ms\n", full[full.size() / 2] - bare[bare.size() / 2]);
  return 0;
}
