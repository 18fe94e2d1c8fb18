#include <windows.h>
#include <winsock2.h>

#include "support/socket_probe.h"

namespace pelloquin::test_support {

// Socket handles are small multiples of four; every candidate is asked
// whether it is a socket bound to the port.
SocketProbe probeSocketsOnPort(std::uint16_t port) {
  SocketProbe probe;
  for (std::uintptr_t value = 4; value < 16384; value += 4) {
    SOCKET s = static_cast<SOCKET>(value);
    sockaddr_in local{};
    int size = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sin_family != AF_INET)
      continue;
    if (ntohs(local.sin_port) != port) continue;
    ++probe.found;
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) &&
        (flags & HANDLE_FLAG_INHERIT)) {
      ++probe.inheritable;
    }
  }
  return probe;
}

bool allowOpenFiles(unsigned) { return true; }

}  // namespace pelloquin::test_support
