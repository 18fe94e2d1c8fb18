#pragma once
// The six security headers every answer carries, and the answers that refuse
// a request: made here for the handler's refusals and the server's own
// (400, 431, 500) alike.
#include <string_view>

#include "dashboard/http_types.h"

namespace pelloquin {

// Sets the six headers, each replacing an earlier value.
void setSecurityHeaders(HttpReply& reply);

// The status, the security headers and a plain-text body of `text` and a line feed.
HttpReply textRefusal(int status, std::string_view text);

// An answer of `status` with the security headers and no body yet: a bare
// refusal (429, 500) as it stands, or the start of any other answer.
HttpReply securedReply(int status);

}  // namespace pelloquin
