#pragma once
// The checks every request passes before any route runs: addressed to this
// server's exact host, from its own origin (or none), a plain GET, and not a
// cross-site fetch. The session key check for the API is separate, and its
// comparison takes the same time wherever two equal-length keys differ.
#include <optional>
#include <string>
#include <string_view>

#include "dashboard/http_types.h"

namespace pelloquin {

struct RequestPath {
  std::string path;   // without the query
  std::string query;  // raw, without "?"
};

// The path of a request that passes the gate, or nothing for one that must be
// refused with 403 "Not available".
std::optional<RequestPath> passGate(const HttpRequest& request, std::string_view host);

bool sessionKeyMatches(std::string_view sent, std::string_view key);

}  // namespace pelloquin
