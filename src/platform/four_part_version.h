#pragma once
// Versions written as four dot-separated decimal numbers ("120.0.2210.91",
// "26.506.1.0"), as Windows names packages and installed runtimes; compared
// number by number.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelloquin {

using FourPartVersion = std::array<std::uint32_t, 4>;

// None unless `text` is exactly four runs of ASCII digits separated by dots,
// each of value at most `largestPart` (leading zeros allowed).
std::optional<FourPartVersion> parseFourPartVersion(std::string_view text,
                                                    std::uint32_t largestPart);

}  // namespace pelloquin
