#include "dashboard/http_types.h"

#include "platform/ascii_text.h"

namespace pelloquin {

std::vector<std::string_view> HttpRequest::values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const HttpHeader& h : headers) {
    if (equalsIgnoringAsciiCase(h.name, name)) out.emplace_back(h.value);
  }
  return out;
}

void HttpReply::set(std::string_view name, std::string value) {
  std::erase_if(headers,
                [&](const HttpHeader& h) { return equalsIgnoringAsciiCase(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

}  // namespace pelloquin
