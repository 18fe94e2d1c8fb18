// What the file operations share on both platforms; the rest is in
// posix/files_posix.cpp and win32/files_win32.cpp.
#include "platform/files.h"

namespace pelloquin {

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

ExclusiveFile::~ExclusiveFile() { (void)close(); }

}  // namespace pelloquin
