#include "dashboard/request_head.h"

#include <boost/beast/http/error.hpp>
#include <string>

#include "dashboard/refusals.h"

namespace pelloquin {

namespace http = boost::beast::http;

namespace {

HttpRequest requestOf(const http::request<http::empty_body>& message) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) {
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  return request;
}

}  // namespace

std::optional<RequestHead> readRequestHead(boost::beast::error_code ec, const HeaderParser& parser,
                                           unsigned lastVersion) {
  if (ec == http::error::header_limit) {
    return RequestHead{.version = lastVersion,
                       .outcome = textRefusal(431, "Request Header Fields Too Large")};
  }
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
  if (ec && ec.category() == make_error_code(http::error::bad_target).category()) {
    return RequestHead{.version = lastVersion, .outcome = textRefusal(400, "Bad Request")};
  }
  if (ec) return std::nullopt;  // the connection failed or timed out

  const auto& message = parser.get();
  RequestHead head{.version = message.version(),
                   .headRequest = message.method() == http::verb::head,
                   .keepAlive = message.keep_alive() && parser.is_done(),
                   .outcome = HttpRequest{}};
  if (message.find(http::field::transfer_encoding) != message.end()) {
    head.outcome = textRefusal(400, "Bad Request");
  } else {
    head.outcome = requestOf(message);
  }
  return head;
}

}  // namespace pelloquin
