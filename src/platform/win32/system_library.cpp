#include "platform/win32/system_library.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/utf.h"

namespace pelloquin::win32 {

Result<SystemLibrary> SystemLibrary::load(const wchar_t* name) {
  HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return Error::fromLastError("could not load " + narrow(name));
  return SystemLibrary(module);
}

Result<SystemLibrary> SystemLibrary::loadPath(const std::wstring& path, DWORD flags) {
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, flags);
  if (!module) return Error::fromLastError("could not load " + narrow(path));
  return SystemLibrary(module);
}

void SystemLibrary::pin() const {
  HMODULE pinned = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(module_.get()), &pinned);
}

void* systemExport(const wchar_t* library, const char* name) {
  // Libraries bound this way live as long as the process; one lock guards the table.
  static std::mutex mutex;
  static std::map<std::wstring, SystemLibrary> loaded;
  std::lock_guard lock(mutex);
  auto it = loaded.find(library);
  if (it == loaded.end()) {
    auto module = SystemLibrary::load(library);
    if (!module) return nullptr;
    it = loaded.emplace(library, std::move(module).value()).first;
  }
  return reinterpret_cast<void*>(GetProcAddress(it->second.get(), name));
}

void restrictDllSearch() {
  using SetDefaultDllDirectoriesFn = BOOL WINAPI(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  auto* set = reinterpret_cast<SetDefaultDllDirectoriesFn*>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void freeCoTaskMemory(void* memory) {
  static auto* free = systemFunction<void WINAPI(LPVOID)>(L"ole32.dll", "CoTaskMemFree");
  if (free) free(memory);
}

std::string systemMessage(DWORD code) {
  // Some messages name their subject by an insert ("%1 is not a valid Win32
  // application."). The text follows what it wraps ("could not load X: "),
  // so every insert, up to the last one a message may hold, reads "it".
  static const wchar_t kSubject[] = L"it";
  DWORD_PTR inserts[99];
  for (DWORD_PTR& insert : inserts) insert = reinterpret_cast<DWORD_PTR>(kSubject);
  UniqueLocalMemory<wchar_t> text;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(text.put()), 0,
      reinterpret_cast<va_list*>(inserts));
  std::string message;
  if (length > 0 && text) message = narrow(std::wstring_view(text.get(), length));
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

}  // namespace pelloquin::win32
