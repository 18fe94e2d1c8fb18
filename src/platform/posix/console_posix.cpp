#include <cstdio>
#include <string>

#include "platform/console.h"

namespace pelloquin {

void useBinaryStandardStreams() {}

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
