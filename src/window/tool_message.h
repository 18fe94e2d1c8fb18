#pragma once
// The web message that opens the page on one tool's tab: {"tool":"codex"}.
#include <optional>
#include <string>
#include <string_view>

namespace pelloquin {

// None for an id that is not a plain tool id (lower-case letters, digits,
// "-" and "_", 1 to 32 of them): nothing else is ever written into the page.
std::optional<std::string> toolMessage(std::string_view toolId);

}  // namespace pelloquin
