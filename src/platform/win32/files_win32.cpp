#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/try.h"
#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_resource.h"

namespace pelloquin {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_RENAME_INFO as FileRenameInfoEx reads it: flags in place of the
// ReplaceIfExists byte.
struct RenameInfoEx {
  DWORD Flags;
  HANDLE RootDirectory;
  DWORD FileNameLength;
  WCHAR FileName[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr int kFileRenameInfoEx = 22;  // FILE_INFO_BY_HANDLE_CLASS

// Windows 10 1607 and later: the old file is unlinked even while open.
bool renamePosix(const std::wstring& from, const std::wstring& to) {
  win32::UniqueHandle file(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const std::size_t nameBytes = to.size() * sizeof(WCHAR);
  std::vector<unsigned char> buffer(sizeof(RenameInfoEx) + nameBytes);
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, to.data(), nameBytes);
  return SetFileInformationByHandle(file.get(),
                                    static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

Error createPrivateFolder(const std::string& path) {
  // New folders take the inherited access list of the user's own profile.
  std::wstring wide = widen(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return Error::make("could not create the folder " + path + ": a file of that name exists",
                       code);
  }
  if (code != ERROR_PATH_NOT_FOUND) {
    return Error::fromWindowsError("could not create the folder " + path, code);
  }
  std::size_t end = path.find_last_not_of("\\/");
  std::size_t slash = end == std::string::npos ? end : path.find_last_of("\\/", end);
  if (slash == std::string::npos || slash == 0) {
    return Error::fromWindowsError("could not create the folder " + path, code);
  }
  TRY(createPrivateFolder(path.substr(0, slash)));
  if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return Error::fromLastError("could not create the folder " + path);
}

Result<ExclusiveFile> ExclusiveFile::create(const std::string& path) {
  HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Error::fromLastError("could not create " + path);
  return ExclusiveFile(reinterpret_cast<std::intptr_t>(handle));
}

void NativeFileTraits::release(Value value) {
  win32::KernelHandleTraits::release(reinterpret_cast<HANDLE>(value));
}

Error ExclusiveFile::write(std::string_view bytes) {
  HANDLE handle = reinterpret_cast<HANDLE>(handle_.get());
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
      return Error::fromLastError("could not write the file");
    bytes.remove_prefix(written);
  }
  return {};
}

// Closed here rather than by the owner, so that a failure is reported.
Error ExclusiveFile::close() {
  if (!handle_) return {};
  if (!CloseHandle(reinterpret_cast<HANDLE>(handle_.release())))
    return Error::fromLastError("could not close the file");
  return {};
}

Error replaceFile(const std::string& from, const std::string& to) {
  std::wstring wideFrom = widen(from), wideTo = widen(to);
  if (renamePosix(wideFrom, wideTo)) return {};
  // Older Windows (and Wine): while a reader holds the old file open the
  // replace fails with a sharing violation or access denied. Readers hold it
  // for one short read, so try again for up to about two seconds.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (unsigned attempt = 0;; ++attempt) {
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    DWORD code = GetLastError();
    if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) ||
        std::chrono::steady_clock::now() >= giveUp) {
      return Error::fromWindowsError("could not replace " + to, code);
    }
    // Staggered pauses, so racing writers do not retry in step.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(1 + (GetCurrentThreadId() + attempt) % 7));
  }
}

Error removeFile(const std::string& path) {
  if (!DeleteFileW(widen(path).c_str())) return Error::fromLastError("could not remove " + path);
  return {};
}

}  // namespace pelloquin
