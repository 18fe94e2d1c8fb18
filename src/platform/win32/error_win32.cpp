#include <windows.h>

#include "platform/error.h"
#include "platform/win32/system_library.h"

namespace pelloquin {

Error Error::fromWindowsError(const std::string& what, std::uint32_t code) {
  return make(what + ": " + win32::systemMessage(code), code);
}

Error Error::fromLastError(const std::string& what) {
  return fromWindowsError(what, GetLastError());
}

}  // namespace pelloquin
