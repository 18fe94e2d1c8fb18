#pragma once
// A small parser for absolute URLs of the form
// scheme://[user-info@]host[:port][/path][?query][#fragment], enough for the
// window to check addresses byte for byte. Components keep their raw
// (percent-encoded) form; only the scheme is folded to lower case.
#include <optional>
#include <string>
#include <string_view>

namespace pelloquin {

struct Url {
  std::string scheme;
  std::optional<std::string> userInfo;  // present whenever an "@" came, even empty
  std::string hostName;                 // an IPv6 literal keeps its brackets
  std::optional<std::string> port;      // the digits after the colon
  std::string path;
  std::optional<std::string> rawQuery;  // the text after "?", when a "?" came
  std::optional<std::string> fragment;  // the text after "#", when a "#" came

  // Host name and, where one came, ":" and the port.
  std::string host() const;
  // The URL as text again; parseUrl(text)->toString() == text.
  std::string toString() const;
};

// None when `text` is not an absolute URL with an authority, or holds a
// control character, a blank or a malformed host or port.
std::optional<Url> parseUrl(std::string_view text);

}  // namespace pelloquin
