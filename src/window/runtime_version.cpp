#include "window/runtime_version.h"

namespace pelloquin {

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
  return parseFourPartVersion(text, 999'999'999);
}

}  // namespace pelloquin
