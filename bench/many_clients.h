#pragma once
// What the benchmarks that flood a headless server with clients share.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "e2e/launched_program.h"

namespace pelloquin::bench {

// Thousands of sockets need more than the usual open-file limit.
inline void raiseOpenFileLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The address a headless launch printed; nothing (and a message) if none.
inline std::optional<test_support::DashboardAddress> dashboardAddressOf(
    test_support::LaunchedProgram& program) {
  auto address =
      test_support::parseAddress(program.readLine(std::chrono::seconds(30)).value_or(""));
  if (!address) std::fprintf(stderr, "the program printed no address\n");
  return address;
}

}  // namespace pelloquin::bench
