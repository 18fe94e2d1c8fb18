#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace pelloquin {

void useBinaryStandardStreams() {}

Result<std::size_t> readStandardInput(std::span<char> buffer) {
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno == EBADF) return std::size_t{0};
    return Error::fromErrno("could not read standard input", errno);
  }
}

bool writeStandardOutput(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}

void showErrorBox(std::string_view text) {
  std::string line = "Pelloquin: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace pelloquin
