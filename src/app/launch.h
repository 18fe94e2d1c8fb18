#pragma once
// Runs one launch mode to its end and gives the process's exit code. The
// program runs with the default options; test hosts shorten the idle limits
// and the watcher's times.
#include <string>
#include <vector>

#include "dashboard/idle_watch.h"
#include "dashboard/watch_plan.h"

namespace pelloquin {

struct LaunchOptions {
  IdleLimits idle = {};
  WatchTimes watch = {};
};

int runPelloquin(const std::vector<std::string>& arguments, const LaunchOptions& options = {});

}  // namespace pelloquin
