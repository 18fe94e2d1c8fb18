#pragma once
// Cryptography from the platform: BCrypt on Windows, OpenSSL's libcrypto
// elsewhere. Each call reports the platform's failure as an error.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace pelloquin {

using Digest = std::array<std::uint8_t, 32>;

Result<Digest> sha256(std::string_view data);
Result<Digest> hmacSha256(std::string_view key, std::string_view message);

// Fills `out` from the operating system's cryptographic random source.
Error fillRandom(std::span<std::uint8_t> out);

}  // namespace pelloquin
