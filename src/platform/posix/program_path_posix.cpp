#include "platform/program_path.h"

#include <unistd.h>

namespace pelloquin {

std::string programPath() {
  // readlink does not say whether it cut the name short: grow until it fits.
  for (std::size_t size = 256; size <= 65536; size *= 2) {
    std::string path(size, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < size) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
  }
  return {};
}

}  // namespace pelloquin
