// Prints what watching costs: the program's CPU time (its own and its tool
// processes') and resident memory over one simulated hour of the watcher
// against the same dashboard left idle without it for the same time. The
// stand-in tools are real processes (the fake tool, through runCLI), read as
// the program reads them: every tool on its calm schedule, and Claude again
// each time its snapshot is replaced, here by a status line every 10
// simulated seconds. The hour runs `SPEED` times faster than real time.
//
//   watcher_bench [SPEED]   (default 120: the hour takes 30 s, twice for both runs)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "dashboard/dashboard.h"
#include "dashboard/watcher.h"
#include "tools/run_cli.h"
#include "tools/tool_process.h"

namespace {

using namespace pelloquin;
using SteadyClock = std::chrono::steady_clock;

struct Usage {
  double selfMs = 0;      // this process's user and system time
  double childrenMs = 0;  // that of the tool processes it waited for
  long residentKb = 0;
};

double milliseconds(const timeval& user, const timeval& system) {
  return (user.tv_sec + system.tv_sec) * 1e3 + (user.tv_usec + system.tv_usec) / 1e3;
}

Usage usageNow() {
  Usage usage;
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  usage.selfMs = milliseconds(self.ru_utime, self.ru_stime);
  usage.childrenMs = milliseconds(children.ru_utime, children.ru_stime);
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  usage.residentKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
  return usage;
}

// A provider that runs the stand-in tool to its end and reports one window.
Provider standIn(const std::string& tool) {
  return [tool](const Context& ctx) {
    ToolLocation location{.program = tool};
    CLIRun run = runLocated(ctx, location, {"x"});
    if (run.error.failed()) return Reading{.state = ReadingState::Error};
    return Reading{.state = ReadingState::Ready,
                   .account = "a",
                   .rows = {{.label = "5-hour limit", .remaining = 42}}};
  };
}

void print(const char* what, const Usage& before, const Usage& after, double hourSeconds) {
  double self = after.selfMs - before.selfMs;
  double children = after.childrenMs - before.childrenMs;
  std::printf("%-16s CPU %8.1f ms own + %8.1f ms tools = %6.3f %% of one core; resident %6.1f MB\n",
              what, self, children, (self + children) / (hourSeconds * 1e3) * 100,
              after.residentKb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int speed = argc > 1 ? std::atoi(argv[1]) : 120;
  if (speed < 1) speed = 1;
  std::string tool =
      (fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "tests" / "fake_tool")
          .string();
  ProviderRegistry providers;
  for (const char* id : {"antigravity", "claude", "codex"}) providers[id] = {id, standIn(tool), id};
  Dashboard dashboard(DashboardOptions{.host = "127.0.0.1:1", .key = "k", .providers = providers});

  const std::int64_t hour = 3600;
  const auto realHour = std::chrono::milliseconds(hour * 1000 / speed);
  const auto start = SteadyClock::now();
  auto simulated = [&] {
    return 1'800'000'000 +
           std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start)
                   .count() *
               speed / 1000;
  };

  std::printf("one simulated hour, %dx faster than real time; stand-in tool: %s\n", speed,
              tool.c_str());
  Usage idleBefore = usageNow();
  std::this_thread::sleep_for(realHour);
  Usage idleAfter = usageNow();
  print("idle, unwatched", idleBefore, idleAfter, hour);

  Watcher watcher(WatcherOptions{
      .tools = {"antigravity", "claude", "codex"},
      .read = [&](const std::string& id, const Context& ctx) { return dashboard.read(id, ctx); },
      .clock = simulated,
      .second = std::chrono::milliseconds(1000 / speed),
      .told = [](const std::vector<Crossing>&) {}});
  std::map<std::string, int, std::less<>> reads;  // the listener runs on the watcher's thread
  dashboard.known().setListener([&](std::string_view id, const View& view) {
    ++reads[std::string(id)];
    watcher.known(id, view);
  });
  Usage watchedBefore = usageNow();
  const auto watchStart = SteadyClock::now();
  watcher.start();
  for (std::int64_t at = 10; at <= hour; at += 10) {
    std::this_thread::sleep_until(watchStart + std::chrono::milliseconds(at * 1000 / speed));
    watcher.reportChanged("claude");
  }
  watcher.stop();
  Usage watchedAfter = usageNow();
  print("watched", watchedBefore, watchedAfter, hour);
  std::printf("reads in the hour:");
  for (const auto& [id, count] : reads) std::printf(" %s %d", id.c_str(), count);
  std::printf("\n");
  std::printf(
      "watching adds   %6.3f %% of one core, %+.1f MB resident\n",
      ((watchedAfter.selfMs - watchedBefore.selfMs) +
       (watchedAfter.childrenMs - watchedBefore.childrenMs) -
       (idleAfter.selfMs - idleBefore.selfMs) - (idleAfter.childrenMs - idleBefore.childrenMs)) /
          (hour * 1e3) * 100,
      (watchedAfter.residentKb - idleAfter.residentKb) / 1024.0);
  return 0;
}
