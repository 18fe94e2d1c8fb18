#include "window/runtime_version.h"

namespace pelloquin {

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
  RuntimeVersion version{};
  std::size_t part = 0;
  std::size_t digits = 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0 || part == 3) return std::nullopt;
      version[part++] = static_cast<std::uint32_t>(value);
      value = 0, digits = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (++digits > 9) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || part != 3) return std::nullopt;
  version[3] = static_cast<std::uint32_t>(value);
  return version;
}

bool namesInstalledRuntime(std::string_view text) {
  std::optional<RuntimeVersion> version = parseRuntimeVersion(text);
  return version && *version > RuntimeVersion{0, 0, 0, 0};
}

}  // namespace pelloquin
