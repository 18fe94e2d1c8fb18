#pragma once
// Finds the sockets of this process whose local port is `port` and tells
// whether a child process could inherit any of them.
#include <cstdint>

namespace pelloquin::testing {

struct SocketProbe {
  int found = 0;        // sockets bound locally to the port
  int inheritable = 0;  // of those, how many a child would inherit
};

SocketProbe probeSocketsOnPort(std::uint16_t port);

}  // namespace pelloquin::testing
