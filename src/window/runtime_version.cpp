#include "window/runtime_version.h"

namespace pelloquin {

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
  return parseFourPartVersion(text, 999'999'999);
}

bool namesInstalledRuntime(std::string_view text) {
  std::optional<RuntimeVersion> version = parseRuntimeVersion(text);
  return version && *version > RuntimeVersion{0, 0, 0, 0};
}

}  // namespace pelloquin
