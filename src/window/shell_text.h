#pragma once
// Texts for the shell's fixed-size fields (a tooltip's 128 characters, a
// notification's 64 and 256), counted in UTF-16 units with room kept for the
// terminating null.
#include <cstddef>
#include <string>
#include <string_view>

namespace pelloquin {

// `text` in at most `limit` UTF-16 units; a longer text is cut at a whole
// character and ends in "…", so a surrogate pair is never split.
std::u16string fitUnits(std::string_view text, std::size_t limit);

}  // namespace pelloquin
