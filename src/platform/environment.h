#pragma once
// The process's environment variables, read as UTF-8 text.
#include <optional>
#include <string>

namespace pelloquin {

// The variable's value, or nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace pelloquin
