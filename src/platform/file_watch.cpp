#include "platform/file_watch.h"

namespace pelloquin {

FolderAndName splitFilePath(std::string_view path, std::string_view separators) {
  std::size_t last = path.find_last_of(separators);
  if (last == std::string_view::npos) return {.folder = ".", .name = std::string(path)};
  // A file in a root ("/x", "C:\x") keeps the root's separator.
  std::size_t folderEnd = last == 0 || (last > 0 && path[last - 1] == ':') ? last + 1 : last;
  return {.folder = std::string(path.substr(0, folderEnd)),
          .name = std::string(path.substr(last + 1))};
}

}  // namespace pelloquin
