#include "providers/text_patterns.h"

#include <cstddef>

namespace pelloquin {
namespace {

// One character of the e-mail matcher's alphabet: a byte, or one of the two
// non-ASCII letters that fold to "s" and "k".
struct Unit {
  enum Kind { Other, Letter, Digit, Dot, LocalOnly, Hyphen, At } kind;
  std::size_t length;
};

Unit unitAt(std::string_view text, std::size_t pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return {Unit::Letter, 1};
  if (c >= '0' && c <= '9') return {Unit::Digit, 1};
  switch (c) {
    case '.':
      return {Unit::Dot, 1};
    case '-':
      return {Unit::Hyphen, 1};
    case '_':
    case '%':
    case '+':
      return {Unit::LocalOnly, 1};
    case '@':
      return {Unit::At, 1};
    case 0xC5:  // U+017F
      if (text.substr(pos, 2) == "\xC5\xBF") return {Unit::Letter, 2};
      break;
    case 0xE2:  // U+212A
      if (text.substr(pos, 3) == "\xE2\x84\xAA") return {Unit::Letter, 3};
      break;
    default:
      break;
  }
  return {Unit::Other, 1};
}

bool inLocalPart(Unit u) { return u.kind != Unit::Other && u.kind != Unit::At; }
bool inDomain(Unit u) {
  return u.kind == Unit::Letter || u.kind == Unit::Digit || u.kind == Unit::Dot ||
         u.kind == Unit::Hyphen;
}

// Given the position just after an "@", the end of the longest match of
// [a-z0-9.\-]+\.[a-z]{2,} there. The greedy domain run backs off to its last
// "." that is followed by two letters; the letters after it then run on.
std::optional<std::size_t> domainEnd(std::string_view text, std::size_t start) {
  const std::size_t n = text.size();
  std::optional<std::size_t> lastDot;  // the last usable "." seen so far
  std::size_t pos = start;
  while (pos < n) {
    Unit u = unitAt(text, pos);
    if (!inDomain(u)) break;
    if (u.kind == Unit::Dot && pos > start) {
      std::size_t next = pos + 1;
      if (next < n) {
        Unit first = unitAt(text, next);
        if (first.kind == Unit::Letter && next + first.length < n &&
            unitAt(text, next + first.length).kind == Unit::Letter) {
          lastDot = pos;
        }
      }
    }
    pos += u.length;
  }
  if (!lastDot) return std::nullopt;
  std::size_t end = *lastDot + 1;
  while (end < n) {
    Unit u = unitAt(text, end);
    if (u.kind != Unit::Letter) break;
    end += u.length;
  }
  return end;
}

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<std::string_view> EmailPattern::find(std::string_view text) const {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    Unit u = unitAt(text, pos);
    if (!inLocalPart(u)) {
      pos += u.length;
      continue;
    }
    // Every start inside one run of local-part characters reaches the same
    // "@", so the run's first character is the leftmost start.
    const std::size_t runStart = pos;
    while (pos < n && inLocalPart(u = unitAt(text, pos))) pos += u.length;
    if (pos < n && text[pos] == '@') {
      if (auto end = domainEnd(text, pos + 1)) return text.substr(runStart, *end - runStart);
      ++pos;
    }
  }
  return std::nullopt;
}

bool SafeGroupPattern::matches(std::string_view text) const {
  if (text.empty() || text.size() > 63 || !isAsciiAlnum(text[0])) return false;
  for (char c : text.substr(1)) {
    if (isAsciiAlnum(c)) continue;
    switch (c) {
      case ' ':
      case '.':
      case '&':
      case '+':
      case '(':
      case ')':
      case '/':
      case '-':
        continue;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace pelloquin
