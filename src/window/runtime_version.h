#pragma once
// Versions of the WebView2 runtime as the registry and its folders name them:
// four dot-separated decimal numbers, such as "120.0.2210.91".
#include <optional>
#include <string_view>

#include "platform/four_part_version.h"

namespace pelloquin {

using RuntimeVersion = FourPartVersion;

// None unless `text` is exactly four numbers of at most nine digits'
// value separated by dots.
std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text);

// The oldest runtime that the built-in loader knows how to start.
inline constexpr RuntimeVersion kOldestStartableRuntime{86, 0, 616, 0};

}  // namespace pelloquin
