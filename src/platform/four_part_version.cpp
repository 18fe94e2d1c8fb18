#include "platform/four_part_version.h"

namespace pelloquin {

std::optional<FourPartVersion> parseFourPartVersion(std::string_view text,
                                                    std::uint32_t largestPart) {
  FourPartVersion version{};
  std::size_t part = 0;
  bool digits = false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c == '.') {
      if (!digits || part == 3) return std::nullopt;
      version[part++] = static_cast<std::uint32_t>(value);
      value = 0, digits = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > largestPart) return std::nullopt;
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits || part != 3) return std::nullopt;
  version[3] = static_cast<std::uint32_t>(value);
  return version;
}

}  // namespace pelloquin
