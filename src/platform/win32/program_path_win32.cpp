#include "platform/program_path.h"

#include <windows.h>

#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "platform/win32/windows_system.h"

namespace pelloquin {

std::string programPath() {
  const std::string path = win32::WindowsSystem().executablePath();
  if (path.empty()) return {};
  // Started through a short name (PELLOQ~1.EXE), the module's name keeps it.
  auto* lengthen =
      win32::systemFunction<decltype(::GetLongPathNameW)>(L"kernel32.dll", "GetLongPathNameW");
  if (!lengthen) return path;
  const std::wstring shortPath = widen(path);
  std::wstring longPath(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The length written, or the size needed (with its null) when short.
    DWORD answer =
        lengthen(shortPath.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (answer == 0) return path;
    if (answer < longPath.size()) {
      longPath.resize(answer);
      return narrow(longPath);
    }
    longPath.assign(answer, L'\0');
  }
  return path;
}

}  // namespace pelloquin
