#include "platform/arguments.h"

#include <windows.h>

#include "platform/utf.h"
#include "platform/win32/system_library.h"

// The C runtime's own split of the wide command line (msvcrt.dll, already
// loaded). shell32's CommandLineToArgvW would load shell32 and with it user32
// and gdi32 into every short-lived process; for the command lines a caller can
// write the two agree.
struct PelloquinStartupInfo {
  int newMode;
};
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                                      int expandWildcards, PelloquinStartupInfo* startup);

namespace pelloquin {

void restrictDllSearch() { win32::restrictDllSearch(); }

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  PelloquinStartupInfo startup{0};
  // The runtime owns the arrays for the life of the process.
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || !wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(wide[i]));
  return arguments;
}

}  // namespace pelloquin
