#pragma once
// Which failures of the runtime's start are worth one more try. Microsoft
// documents no retry of its own; the built-in loader starts the environment
// once more when its creation completes with one of these, and every other
// failure is final.
#include <cstdint>

namespace pelloquin {

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND), "Element not found": reported on the
// WebView2 feedback tracker (issues 2780 and 2984, and webview/webview pull
// request 1286) for the first start after a logon or a device change, and
// gone on the next.
inline constexpr std::uint32_t kElementNotFound = 0x80070490;
// HRESULT_FROM_WIN32(ERROR_PRODUCT_VERSION): the runtime's version folder is
// being replaced by an update or a repair while it starts.
inline constexpr std::uint32_t kRuntimeBeingReplaced = 0x80070666;
// Not among them: HRESULT_FROM_WIN32(ERROR_INVALID_STATE) (0x8007139F),
// which Microsoft documents as a browser of the same user data folder running
// with other options and tells apps not to retry, and E_ABORT (0x80004004),
// which it documents as the parent window going away.

inline bool isTransientStartFailure(std::uint32_t hresult) {
  return hresult == kElementNotFound || hresult == kRuntimeBeingReplaced;
}

}  // namespace pelloquin
