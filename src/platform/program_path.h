#pragma once
// The full path of the running program's own executable, as UTF-8: on
// Windows the module's file name in its long form (no 8.3 short names), so
// it can be pasted into another program's settings as it is; elsewhere the
// target of /proc/self/exe. Empty when it cannot be had.
#include <string>

namespace pelloquin {

std::string programPath();

}  // namespace pelloquin
