#pragma once
// The page files served without a session key: whole path, case-sensitive.
#include <string_view>

namespace pelloquin {

struct StaticFile {
  std::string_view bytes;
  const char* contentType;
};

// The file for a path, or null for an unknown path or a file not built in.
const StaticFile* staticFileFor(std::string_view path);

}  // namespace pelloquin
