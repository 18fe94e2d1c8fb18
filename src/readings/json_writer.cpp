#include "readings/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/utf.h"

namespace pelloquin {
namespace {

void appendEscape(std::string& out, unsigned code) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
  out += buffer;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  // Round-trip through UTF-16 to replace invalid UTF-8 with U+FFFD.
  std::string clean = utf16ToUtf8(utf8ToUtf16(text));
  out += '"';
  for (std::size_t i = 0; i < clean.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(clean[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '<':
        appendEscape(out, 0x3c);
        break;
      case '>':
        appendEscape(out, 0x3e);
        break;
      case '&':
        appendEscape(out, 0x26);
        break;
      default:
        if (c < 0x20) {
          appendEscape(out, c);
        } else if (c == 0xE2 && i + 2 < clean.size() &&
                   static_cast<unsigned char>(clean[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(clean[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(clean[i + 2]) == 0xA9)) {
          appendEscape(out, static_cast<unsigned char>(clean[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void appendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {  // JSON has no such numbers; the envelope never lets them through
    out += "null";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // Shortest round-trip digits, then laid out by ECMAScript's Number::toString.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;  // value = 0.digits × 10^n
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += (n - 1 >= 0) ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
}

std::string& JsonScope::beginItem() {
  if (!empty_) out_ += ',';
  empty_ = false;
  return out_;
}

std::string& JsonObjectWriter::beginMember(std::string_view name) {
  appendJsonString(beginItem(), name);
  out_ += ':';
  return out_;
}

JsonObjectWriter& JsonObjectWriter::string(std::string_view name, std::string_view value) {
  appendJsonString(beginMember(name), value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::number(std::string_view name, double value) {
  appendJsonNumber(beginMember(name), value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::integer(std::string_view name, std::int64_t value) {
  beginMember(name) += std::to_string(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::boolean(std::string_view name, bool value) {
  beginMember(name) += value ? "true" : "false";
  return *this;
}

JsonObjectWriter& JsonObjectWriter::null(std::string_view name) {
  beginMember(name) += "null";
  return *this;
}

}  // namespace pelloquin
