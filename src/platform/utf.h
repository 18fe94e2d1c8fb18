#pragma once
// UTF-8 <-> UTF-16 conversion for the Windows boundary. The program's own
// text is UTF-8 in std::string; invalid sequences become U+FFFD.
#include <string>
#include <string_view>

namespace pelloquin {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

#ifdef _WIN32
inline std::wstring widen(std::string_view text) {
  std::u16string u = utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}
inline std::string narrow(std::wstring_view text) {
  return utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
#endif

}  // namespace pelloquin
