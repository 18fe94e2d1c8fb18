#include "window/shell_text.h"

#include "platform/utf.h"

namespace pelloquin {

std::u16string fitUnits(std::string_view text, std::size_t limit) {
  std::u16string units = utf8ToUtf16(text);
  if (units.size() <= limit) return units;
  if (limit == 0) return {};
  std::size_t keep = limit - 1;  // room for the ellipsis
  // A high surrogate left last would be half a character.
  if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
  units.resize(keep);
  units.push_back(u'\u2026');
  return units;
}

}  // namespace pelloquin
