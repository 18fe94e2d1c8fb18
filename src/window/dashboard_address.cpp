#include "window/dashboard_address.h"

namespace pelloquin {

std::optional<Url> acceptDashboardAddress(std::string_view address) {
  std::optional<Url> url = parseUrl(address);
  if (!url || url->scheme != "http" || url->hostName != "127.0.0.1" || !url->port ||
      url->path != "/") {
    return std::nullopt;
  }
  return url;
}

Url allowedPartOf(const Url& target) {
  Url allowed;
  allowed.scheme = target.scheme;
  allowed.hostName = target.hostName;
  allowed.port = target.port;
  allowed.path = target.path;
  allowed.rawQuery = target.rawQuery;
  return allowed;
}

bool allowsNavigation(const Url& allowed, std::string_view uri) {
  std::optional<Url> url = parseUrl(uri);
  return url && !url->userInfo && url->scheme == allowed.scheme && url->host() == allowed.host() &&
         url->path == allowed.path && url->rawQuery.value_or("") == allowed.rawQuery.value_or("");
}

}  // namespace pelloquin
