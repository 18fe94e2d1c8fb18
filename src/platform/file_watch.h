#pragma once
// Tells when the file at a path is created, written or replaced (a file
// renamed onto it), through the system's change notification on its folder
// (no polling). `changed` runs on the watch's own thread, once for one or
// more changes close together, and never after the watch is dropped. Paths
// are UTF-8; the folder must exist, the file need not.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace pelloquin {

class FileWatch {
 public:
  static Result<std::unique_ptr<FileWatch>> start(const std::string& path,
                                                  std::function<void()> changed);
  virtual ~FileWatch() = default;

 protected:
  FileWatch() = default;
};

// The folder and the name of the file at `path`, split at its last separator
// (either slash on Windows).
struct FolderAndName {
  std::string folder;
  std::string name;
};
FolderAndName splitFilePath(std::string_view path, std::string_view separators);

}  // namespace pelloquin
