// Pelloquin's entry point: reads the command line and runs one launch mode.
#include "app/launch.h"
#include "platform/arguments.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  pelloquin::restrictDllSearch();
  pelloquin::useBinaryStandardStreams();
  try {
    return pelloquin::runPelloquin(pelloquin::programArguments(argc, argv));
  } catch (...) {
    // Errors are values throughout; this only keeps an allocation failure from
    // ending the process with a crash dialog.
    return 0;
  }
}
