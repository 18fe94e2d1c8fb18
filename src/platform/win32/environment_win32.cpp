#include <windows.h>

#include <vector>

#include "platform/environment.h"
#include "platform/utf.h"

namespace pelloquin {

std::optional<std::string> environmentVariable(const char* name) {
  std::wstring wideName = widen(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length);  // too small: `length` counts the terminator
  }
}

}  // namespace pelloquin
