// The status-line mode alone, as the program runs it: standard input and
// output in binary mode, and its exit code; and its follow-up, which it
// starts as the program does (this same executable with the internal
// argument). Used to test and time the process.
#include <iostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "providers/statusline.h"
#include "providers/statusline_follow_up.h"

int main(int argc, char** argv) {
  pelloquin::useBinaryStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == pelloquin::kFollowUpArgument) {
    return pelloquin::runStatuslineFollowUp(arguments);
  }
  return pelloquin::claudeStatusline(std::cout).exitCode();
}
