#include "dashboard/http_types.h"

#include <algorithm>
#include <cctype>

namespace pelloquin {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::vector<std::string_view> HttpRequest::values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const HttpHeader& h : headers) {
    if (sameName(h.name, name)) out.emplace_back(h.value);
  }
  return out;
}

void HttpReply::set(std::string_view name, std::string value) {
  std::erase_if(headers, [&](const HttpHeader& h) { return sameName(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

}  // namespace pelloquin
