#pragma once
// The program's only way to tell the user about a failure outside the page:
// the error box captioned "Pelloquin" (standard error on the native build).
#include <string_view>

#include "platform/console.h"

namespace pelloquin {

inline void notifyError(std::string_view text) { showErrorBox(text); }

}  // namespace pelloquin
