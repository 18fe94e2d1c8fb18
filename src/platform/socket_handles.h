#pragma once
// Sockets of the server must never leak into a child process (a tool would
// otherwise hold connections open): marks a native socket non-inheritable.
#include <cstdint>

namespace pelloquin {

void keepSocketFromChildren(std::uintptr_t nativeSocket);

}  // namespace pelloquin
