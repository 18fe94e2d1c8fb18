#include "window/tool_message.h"

#include <algorithm>

namespace pelloquin {

std::optional<std::string> toolMessage(std::string_view toolId) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  if (toolId.empty() || toolId.size() > 32 || !std::all_of(toolId.begin(), toolId.end(), plain))
    return std::nullopt;
  return "{\"tool\":\"" + std::string(toolId) + "\"}";
}

}  // namespace pelloquin
