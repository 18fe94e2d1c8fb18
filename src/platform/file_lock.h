#pragma once
// An exclusive lock between processes, held on a lock file of its own for as
// long as the object lives. The system drops it when the holder ends, however
// it ends, so a crashed holder never leaves it taken. Paths are UTF-8.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/native_file.h"
#include "platform/result.h"

namespace pelloquin {

class FileLock {
 public:
  // Creates the lock file if needed (owner-only where there are such bits)
  // and waits for the lock at most `patience`.
  static Result<FileLock> acquire(const std::string& path, std::chrono::milliseconds patience);

 private:
  explicit FileLock(UniqueNativeFile file) : file_(std::move(file)) {}
  UniqueNativeFile file_;  // closing it drops the lock
};

}  // namespace pelloquin
