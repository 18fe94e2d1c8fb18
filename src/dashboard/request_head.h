#pragma once
// What the server makes of a request header that Beast has read (or failed
// to read): the request for the handler, the server's own refusal of it
// before the handler runs, or nothing for a client that ended or ran out of
// time within a header, whose connection is just closed. A header too large
// gets 431, a malformed one 400, and a request carrying Transfer-Encoding 400
// (whatever its codings, such a body's end cannot be trusted, RFC 9112 6.1).
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <optional>
#include <variant>

#include "dashboard/http_types.h"

namespace pelloquin {

using HeaderParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

struct RequestHead {
  unsigned version = 11;
  bool headRequest = false;
  // A request with a body is answered and the connection closed; the body
  // is never read.
  bool keepAlive = false;
  std::variant<HttpRequest, HttpReply> outcome;
};

// `lastVersion`: the version of the connection's previous request, for a
// refusal of a header that could not be read.
std::optional<RequestHead> readRequestHead(boost::beast::error_code ec, const HeaderParser& parser,
                                           unsigned lastVersion);

}  // namespace pelloquin
