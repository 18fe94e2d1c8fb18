#pragma once
// Finds the sockets of this process whose local port is `port` and tells
// whether a child process could inherit any of them; and raises the limit of
// open sockets for tests that hold thousands of connections.
#include <cstdint>

namespace pelloquin::test_support {

struct SocketProbe {
  int found = 0;        // sockets bound locally to the port
  int inheritable = 0;  // of those, how many a child would inherit
};

SocketProbe probeSocketsOnPort(std::uint16_t port);

// Raises this process's limit of open files to at least `count` where the
// system allows it (Windows has no such limit); false if it stays lower.
bool allowOpenFiles(unsigned count);

}  // namespace pelloquin::test_support
