// A request's bytes through the server's own request handling: Beast's
// parser under the server's header limit, the server's header checks, then
// the dashboard's gate and routes, with a job run to its answer. Whatever
// the bytes, every answer carries the security headers, and the API answers
// 200 only to a request that sent the key once.
#include <boost/asio/buffer.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dashboard/dashboard.h"
#include "dashboard/request_head.h"

namespace {

using namespace pelloquin;

constexpr std::string_view kKey = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";

Dashboard& dashboard() {
  static Dashboard served(DashboardOptions{
      .host = "127.0.0.1:8080",
      .key = std::string(kKey),
      .providers = {{"claude",
                     {"claude",
                      [](const Context&) {
                        return Reading{.state = ReadingState::Ready,
                                       .account = "a",
                                       .rows = {{.label = "Weekly limit", .remaining = 40}}};
                      }}},
                    {"codex", {"codex", [](const Context&) { return Reading{}; }}}},
      .installed = [](std::string_view command) { return command == "claude"; },
      .program = "C:\\Pelloquin.exe",
      .clock = [] { return std::int64_t{1'800'000'000}; }});
  return served;
}

// The header as the session reads it: fed to the parser until it is whole,
// and the input's end as the connection's.
boost::beast::error_code parse(std::string_view bytes, HeaderParser& parser) {
  parser.header_limit(8192);
  boost::beast::error_code ec;
  while (!parser.is_header_done()) {
    std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    bytes.remove_prefix(used);
    if (ec == boost::beast::http::error::need_more) {
      ec = {};
      if (used == 0) {
        parser.put_eof(ec);
        return ec ? ec : boost::beast::http::error::partial_message;
      }
    } else if (ec) {
      return ec;
    }
  }
  return ec;
}

void check(const HttpReply& reply) {
  bool secured = false;
  for (const HttpHeader& header : reply.headers) secured |= header.name == "X-Frame-Options";
  if (!secured || reply.status < 200 || reply.status > 599) std::abort();
}

bool sentTheKeyOnce(const HttpRequest& request) {
  auto sent = request.values("X-Pelloquin-Session");
  return sent.size() == 1 && sent[0] == kKey;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  HeaderParser parser;
  std::optional<RequestHead> head = readRequestHead(parse(bytes, parser), parser, 11);
  if (!head) return 0;
  if (const auto* refusal = std::get_if<HttpReply>(&head->outcome)) {
    check(*refusal);
    if (refusal->after != AfterReply::CloseConnection) std::abort();
    return 0;
  }
  const HttpRequest& request = std::get<HttpRequest>(head->outcome);
  HttpOutcome outcome = dashboard().handle(request);
  HttpReply reply;
  if (auto* answer = std::get_if<HttpReply>(&outcome)) reply = std::move(*answer);
  if (auto* job = std::get_if<BlockingJob>(&outcome)) reply = job->run(Context::background());
  if (auto* stream = std::get_if<StreamReply>(&outcome)) reply = std::move(stream->head);
  check(reply);
  if (reply.status == 200 && request.target.starts_with("/api/") && !sentTheKeyOnce(request))
    std::abort();
  return 0;
}
