// The status-line mode alone, as the program runs it: standard input and
// output in binary mode, and its exit code. Used to time the process.
#include <iostream>

#include "platform/console.h"
#include "providers/statusline.h"

int main() {
  pelloquin::useBinaryStandardStreams();
  return pelloquin::claudeStatusline(std::cin, std::cout).exitCode();
}
