#pragma once
// The six security headers every answer carries, and the answers built on
// them: made here for the handler and the server's own refusals (400, 431,
// 500) alike.
#include <string>
#include <string_view>

#include "dashboard/http_types.h"

namespace pelloquin {

// Sets the six headers, each replacing an earlier value.
void setSecurityHeaders(HttpReply& reply);

// The status, the security headers, `contentType` and `body`.
HttpReply typedAnswer(int status, std::string_view contentType, std::string body);

// The status, the security headers and a plain-text body of `text` and a
// line feed. A client refused this way has nothing more to ask on its
// connection: it is closed once the refusal is written.
HttpReply textRefusal(int status, std::string_view text);

// The status and the security headers alone, with no body and no
// Content-Type (429, 500); the connection is kept for a next request.
HttpReply bareRefusal(int status);

}  // namespace pelloquin
