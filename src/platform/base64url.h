#pragma once
// URL-safe base64 (A-Z a-z 0-9 - _) without padding, and lower-case hex.
#include <cstdint>
#include <span>
#include <string>

namespace pelloquin {

std::string base64Url(std::span<const std::uint8_t> bytes);
std::string lowerHex(std::span<const std::uint8_t> bytes);

}  // namespace pelloquin
