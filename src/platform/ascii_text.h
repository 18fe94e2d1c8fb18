#pragma once
// Small text helpers over ASCII, for names and words the program compares
// (header names, package names, e-mail addresses, tool output): bytes
// outside A-Z and the blanks are never changed, so UTF-8 passes through.
#include <string>
#include <string_view>
#include <vector>

namespace pelloquin {

// The six ASCII blanks: space, tab, line feed, vertical tab, form feed, return.
inline constexpr std::string_view kAsciiBlanks = " \t\n\v\f\r";

constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Without leading and trailing ASCII blanks.
std::string_view trimAscii(std::string_view text);

// The pieces between each `separator`, empty ones included: "a,,b" gives
// "a", "", "b"; an empty text gives one empty piece.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

}  // namespace pelloquin
