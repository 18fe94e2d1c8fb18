#include "dashboard/refusals.h"

#include <string>

namespace pelloquin {

void setSecurityHeaders(HttpReply& reply) {
  reply.set("Referrer-Policy", "no-referrer");
  reply.set("X-Content-Type-Options", "nosniff");
  reply.set("X-Frame-Options", "DENY");
  reply.set("Cache-Control", "no-store");
  reply.set("Cross-Origin-Resource-Policy", "same-origin");
  reply.set("Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'; "
            "object-src 'none'");
}

HttpReply textRefusal(int status, std::string_view text) {
  HttpReply reply = securedReply(status);
  reply.body = std::string(text) + "\n";
  reply.set("Content-Type", "text/plain; charset=utf-8");
  return reply;
}

HttpReply securedReply(int status) {
  HttpReply reply{.status = status, .headers = {}, .body = {}, .holdUntilWritten = {}};
  setSecurityHeaders(reply);
  return reply;
}

}  // namespace pelloquin
