#include "platform/arguments.h"

#include <windows.h>

#include "platform/utf.h"
#include "platform/win32/system_library.h"

namespace pelloquin {

void restrictDllSearch() { win32::restrictDllSearch(); }

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> arguments;
  using CommandLineToArgvFn = LPWSTR* WINAPI(LPCWSTR, int*);
  auto* split = win32::systemFunction<CommandLineToArgvFn>(L"shell32.dll", "CommandLineToArgvW");
  int count = 0;
  win32::UniqueLocalMemory<wchar_t*> wide(split ? split(GetCommandLineW(), &count) : nullptr);
  if (wide) {
    for (int i = 1; i < count; ++i) arguments.push_back(narrow(wide.get()[i]));
  }
  return arguments;
}

}  // namespace pelloquin
