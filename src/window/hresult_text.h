#pragma once
// An HRESULT as the window's messages print it: "0x" and eight lower-case
// hex digits of the value taken as unsigned 32-bit.
#include <cstdint>
#include <cstdio>
#include <string>

namespace pelloquin {

inline std::string hresultText(std::int32_t result) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<std::uint32_t>(result));
  return text;
}

}  // namespace pelloquin
