// The program itself with shorter idle limits, so the real-time runs of the
// idle watch take seconds: "idle_host BEFORE AFTER TICK_MS ARGUMENTS…" runs
// Pelloquin's launch with those limits (whole seconds) and that tick.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/launch.h"
#include "platform/arguments.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  pelloquin::restrictDllSearch();
  pelloquin::useBinaryStandardStreams();
  std::vector<std::string> arguments = pelloquin::programArguments(argc, argv);
  if (arguments.size() < 3) return 2;
  pelloquin::LaunchOptions options{
      .idle = {.beforePage = std::stoll(arguments[0]),
               .afterPage = std::stoll(arguments[1]),
               .tick = std::chrono::milliseconds(std::stoll(arguments[2]))}};
  arguments.erase(arguments.begin(), arguments.begin() + 3);
  return pelloquin::runPelloquin(arguments, options);
}
