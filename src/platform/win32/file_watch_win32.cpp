#include <windows.h>

#include <cwctype>
#include <thread>

#include "platform/file_watch.h"
#include "platform/utf.h"
#include "platform/win32/unique_resource.h"

namespace pelloquin {
namespace {

bool sameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// ReadDirectoryChangesW on the folder, overlapped, so a stop event can end
// the wait; the read in flight is cancelled and waited for before its buffer
// goes.
class DirectoryChangesWatch final : public FileWatch {
 public:
  DirectoryChangesWatch(win32::UniqueHandle folder, win32::UniqueHandle ioDone,
                        win32::UniqueHandle stop, std::string fileName,
                        std::function<void()> changed)
      : folder_(std::move(folder)),
        ioDone_(std::move(ioDone)),
        stop_(std::move(stop)),
        fileName_(widen(fileName)),
        changed_(std::move(changed)) {}
  ~DirectoryChangesWatch() override {
    if (!thread_.joinable()) return;
    SetEvent(stop_.get());
    thread_.join();
  }

  // The first read is asked for before `start` returns: the system keeps
  // the changes for this handle only from then on.
  bool begin() {
    if (!arm()) return false;
    thread_ = std::thread([this] { run(); });
    return true;
  }

 private:
  static constexpr DWORD kWhat = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

  bool arm() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = ioDone_.get();
    return ReadDirectoryChangesW(folder_.get(), buffer_, sizeof buffer_, FALSE, kWhat, nullptr,
                                 &overlapped_, nullptr) != 0;
  }

  void run() {
    while (true) {
      HANDLE waits[2] = {ioDone_.get(), stop_.get()};
      DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      DWORD bytes = 0;
      if (woke != WAIT_OBJECT_0) {
        CancelIoEx(folder_.get(), &overlapped_);
        GetOverlappedResult(folder_.get(), &overlapped_, &bytes, TRUE);
        return;
      }
      if (!GetOverlappedResult(folder_.get(), &overlapped_, &bytes, FALSE)) return;
      // No bytes: more changes than the buffer held, so the file may be one.
      if (bytes == 0 || namesTheFile()) changed_();
      if (!arm()) return;
    }
  }

  bool namesTheFile() const {
    const auto* base = reinterpret_cast<const std::byte*>(buffer_);
    for (DWORD at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + at);
      std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
      bool arrives = entry->Action == FILE_ACTION_ADDED || entry->Action == FILE_ACTION_MODIFIED ||
                     entry->Action == FILE_ACTION_RENAMED_NEW_NAME;
      if (arrives && sameName(name, fileName_)) return true;
      if (entry->NextEntryOffset == 0) return false;
      at += entry->NextEntryOffset;
    }
  }

  win32::UniqueHandle folder_;
  win32::UniqueHandle ioDone_;
  win32::UniqueHandle stop_;
  std::wstring fileName_;
  std::function<void()> changed_;
  OVERLAPPED overlapped_{};
  alignas(DWORD) std::byte buffer_[8192];
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<FileWatch>> FileWatch::start(const std::string& path,
                                                    std::function<void()> changed) {
  auto [folder, fileName] = splitFilePath(path, "\\/");
  win32::UniqueHandle handle(
      CreateFileW(widen(folder).c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  if (!handle) return Error::fromLastError("could not watch " + folder);
  win32::UniqueHandle ioDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  win32::UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ioDone || !stop) return Error::fromLastError("could not watch " + folder);
  auto watch = std::make_unique<DirectoryChangesWatch>(
      std::move(handle), std::move(ioDone), std::move(stop), fileName, std::move(changed));
  if (!watch->begin()) return Error::fromLastError("could not watch " + folder);
  return std::unique_ptr<FileWatch>(std::move(watch));
}

}  // namespace pelloquin
