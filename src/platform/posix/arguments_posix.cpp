#include "platform/arguments.h"

namespace pelloquin {

void restrictDllSearch() {}

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace pelloquin
