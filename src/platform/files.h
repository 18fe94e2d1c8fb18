#pragma once
// A file replaced whole while others read it: written whole through an
// exclusively created temporary file and a replacing rename, so a reader
// (platform/regular_file.h, which never stands in the rename's way) sees the
// old file or the new one. Paths are UTF-8.
//
// On Windows the rename uses POSIX semantics where the system offers them (the old file goes
// away even while a reader holds it), otherwise MoveFileExW with a few short
// retries on a sharing violation. Elsewhere these are open(2) and rename(2).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native_file.h"
#include "platform/result.h"

namespace pelloquin {

// `folder`, the platform's separator and `name`.
std::string joinPath(std::string_view folder, std::string_view name);

// Creates `path` and any missing parents; folders made here are readable by
// their owner alone where the file system has such permission bits (0700).
Error createPrivateFolder(const std::string& path);

// A new file, created exclusively (an existing file is never opened) and
// readable by its owner alone where there are such bits. Closed on
// destruction; `close` closes it and says whether that failed.
class ExclusiveFile {
 public:
  static Result<ExclusiveFile> create(const std::string& path);

  Error write(std::string_view bytes);
  Error close();

 private:
  explicit ExclusiveFile(std::intptr_t handle) : handle_(handle) {}
  UniqueNativeFile handle_;
};

// Renames `from` to `to`, replacing `to` in one step if it exists.
Error replaceFile(const std::string& from, const std::string& to);

Error removeFile(const std::string& path);

}  // namespace pelloquin
