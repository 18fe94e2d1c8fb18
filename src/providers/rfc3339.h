#pragma once
// Reads an RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS", optional fractional
// seconds, then "Z" or a numeric offset "+HH:MM" / "-HH:MM". The "T" and "Z"
// are upper case; fields out of range (month 13, February 30, hour 24,
// second 60) do not read.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelloquin {

// Unix seconds of the moment, the fraction dropped toward the past.
std::optional<std::int64_t> parseRfc3339(std::string_view text);

}  // namespace pelloquin
