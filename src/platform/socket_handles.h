#pragma once
// A listening or accepted socket must never leak into a child process (the
// child would otherwise hold connections open): marks a native socket
// non-inheritable.
#include <cstdint>

namespace pelloquin {

void keepSocketFromChildren(std::uintptr_t nativeSocket);

}  // namespace pelloquin
