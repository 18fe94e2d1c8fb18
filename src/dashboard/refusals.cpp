#include "dashboard/refusals.h"

#include <utility>

namespace pelloquin {
namespace {

HttpReply securedAnswer(int status) {
  HttpReply reply;
  reply.status = status;
  setSecurityHeaders(reply);
  return reply;
}

}  // namespace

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

HttpReply typedAnswer(int status, std::string_view contentType, std::string body) {
  HttpReply reply = securedAnswer(status);
  reply.body = std::move(body);
  reply.set("Content-Type", std::string(contentType));
  return reply;
}

HttpReply textRefusal(int status, std::string_view text) {
  HttpReply reply = typedAnswer(status, "text/plain; charset=utf-8", std::string(text) + "\n");
  reply.after = AfterReply::CloseConnection;
  return reply;
}

HttpReply bareRefusal(int status) { return securedAnswer(status); }

}  // namespace pelloquin
