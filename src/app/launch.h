#pragma once
// Runs one launch mode to its end and gives the process's exit code. The
// program runs with the default options; test hosts shorten the idle limits.
#include <string>
#include <vector>

#include "dashboard/idle_watch.h"

namespace pelloquin {

struct LaunchOptions {
  IdleLimits idle = {};
};

int runPelloquin(const std::vector<std::string>& arguments, const LaunchOptions& options = {});

}  // namespace pelloquin
