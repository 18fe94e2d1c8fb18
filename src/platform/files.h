#pragma once
// A file replaced whole while others read it: a file written whole
// through an exclusively created temporary file and a replacing rename, and a
// reader that never stands in that rename's way. Paths are UTF-8.
//
// On Windows a reader opens the file sharing read, write and delete, and the
// rename uses POSIX semantics where the system offers them (the old file goes
// away even while a reader holds it), otherwise MoveFileExW with a few short
// retries on a sharing violation. Elsewhere these are open(2) and rename(2).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_resource.h"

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
  // A HANDLE or a file descriptor, released as the platform's own owner of
  // that kind releases it.
  struct HandleTraits {
    using Value = std::intptr_t;
    static Value empty() { return -1; }
    static bool held(Value value) { return value != -1; }
    static void release(Value value);
  };

  explicit ExclusiveFile(std::intptr_t handle) : handle_(handle) {}
  UniqueResource<HandleTraits> handle_;
};

// Renames `from` to `to`, replacing `to` in one step if it exists.
Error replaceFile(const std::string& from, const std::string& to);

Error removeFile(const std::string& path);

// The first `limit` bytes of a file (all of it when shorter).
Result<std::string> readFileStart(const std::string& path, std::size_t limit);

}  // namespace pelloquin
