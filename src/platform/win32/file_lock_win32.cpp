#include <windows.h>

#include <thread>
#include <utility>

#include "platform/file_lock.h"
#include "platform/utf.h"

namespace pelloquin {

Result<FileLock> FileLock::acquire(const std::string& path, std::chrono::milliseconds patience) {
  HANDLE file =
      CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Error::fromLastError("could not open the lock " + path);
  FileLock lock(UniqueNativeFile(reinterpret_cast<std::intptr_t>(file)));
  if (GetFileType(file) != FILE_TYPE_DISK) return Error::make("the lock " + path + " is no file");

  const auto giveUp = std::chrono::steady_clock::now() + patience;
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
      return lock;
    }
    DWORD code = GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      return Error::fromWindowsError("could not lock " + path, code);
    }
    if (std::chrono::steady_clock::now() >= giveUp) return Error::make(path + " stayed locked");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace pelloquin
