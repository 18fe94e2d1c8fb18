#include <windows.h>

#include "platform/regular_file.h"
#include "platform/utf.h"
#include "platform/win32/unique_resource.h"

namespace pelloquin {

Result<std::string> readRegularFileStart(const std::string& path, std::size_t limit) {
  // The reader shares read, write and delete, so it never stands in the way
  // of a writer's rename; a link at the path is opened as itself, never followed.
  win32::UniqueHandle file(CreateFileW(
      widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return Error::fromLastError("could not open " + path);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return Error::make(path + " is not a regular file");
  }

  std::string bytes(limit, '\0');
  std::size_t held = 0;
  while (held < limit) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + held, static_cast<DWORD>(limit - held), &got,
                  nullptr)) {
      return Error::fromLastError("could not read " + path);
    }
    if (got == 0) break;
    held += got;
  }
  bytes.resize(held);
  return bytes;
}

}  // namespace pelloquin
