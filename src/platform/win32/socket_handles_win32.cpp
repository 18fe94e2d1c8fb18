#include <windows.h>

#include "platform/socket_handles.h"

namespace pelloquin {

// Asio creates its sockets inheritable on Windows; child processes are also
// started with an explicit handle list, so this is the second of two guards.
void keepSocketFromChildren(std::uintptr_t nativeSocket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(nativeSocket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace pelloquin
