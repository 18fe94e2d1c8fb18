#include "window/url.h"

#include <algorithm>

#include "platform/ascii_text.h"

namespace pelloquin {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool validScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

// A registered name or dotted address: unreserved, sub-delimiters and "%".
bool validRegName(std::string_view s) {
  static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=%";
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isAlpha(c) || isDigit(c) || kAllowed.find(c) != std::string_view::npos;
  });
}

bool validIpLiteral(std::string_view s) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
  return std::all_of(s.begin() + 1, s.end() - 1,
                     [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

bool validPort(std::string_view s) {
  if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), isDigit)) return false;
  return std::stoul(std::string(s)) <= 65535;
}

}  // namespace

std::string Url::host() const { return port ? hostName + ":" + *port : hostName; }

std::string Url::toString() const {
  std::string text = scheme + "://";
  if (userInfo) text += *userInfo + "@";
  text += host() + path;
  if (rawQuery) text += "?" + *rawQuery;
  if (fragment) text += "#" + *fragment;
  return text;
}

std::optional<Url> parseUrl(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
      })) {
    return std::nullopt;
  }
  Url url;
  std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  std::size_t question = text.find('?');
  if (question != std::string_view::npos) {
    url.rawQuery = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }

  std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || !validScheme(text.substr(0, colon))) return std::nullopt;
  url.scheme = lowerAscii(text.substr(0, colon));
  text = text.substr(colon + 3);

  std::size_t slash = text.find('/');
  std::string_view authority = text.substr(0, slash);
  url.path = slash == std::string_view::npos ? "" : std::string(text.substr(slash));

  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url.userInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::size_t bracket = authority.rfind(']');
  std::size_t portColon = authority.rfind(':');
  if (portColon != std::string_view::npos &&
      (bracket == std::string_view::npos || portColon > bracket)) {
    std::string_view port = authority.substr(portColon + 1);
    if (!validPort(port)) return std::nullopt;
    url.port = std::string(port);
    authority = authority.substr(0, portColon);
  }
  bool bracketed = !authority.empty() && authority.front() == '[';
  if (authority.empty() || (bracketed ? !validIpLiteral(authority) : !validRegName(authority))) {
    return std::nullopt;
  }
  url.hostName = std::string(authority);
  return url;
}

}  // namespace pelloquin
