// Pelloquin's entry point: reads the command line and runs one launch mode.
#include <string>
#include <vector>

#include "app/launch.h"
#include "platform/console.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/utf.h"
#include "platform/win32/system_library.h"
#endif

namespace {

std::vector<std::string> argumentsAfterProgramName([[maybe_unused]] int argc,
                                                   [[maybe_unused]] char** argv) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  // The wide command line, so arguments in any script survive as UTF-8.
  using CommandLineToArgvFn = LPWSTR* WINAPI(LPCWSTR, int*);
  auto* split = pelloquin::win32::systemFunction<CommandLineToArgvFn>(L"shell32.dll",
                                                                      "CommandLineToArgvW");
  int count = 0;
  wchar_t** wide = split ? split(GetCommandLineW(), &count) : nullptr;
  if (wide) {
    for (int i = 1; i < count; ++i) arguments.push_back(pelloquin::narrow(wide[i]));
    LocalFree(wide);
  }
#else
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
#endif
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  pelloquin::win32::restrictDllSearch();
#endif
  pelloquin::useBinaryStandardStreams();
  try {
    return pelloquin::runPelloquin(argumentsAfterProgramName(argc, argv));
  } catch (...) {
    // Errors are values throughout; this only keeps an allocation failure from
    // ending the process with a crash dialog.
    return 0;
  }
}
