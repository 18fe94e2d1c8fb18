#pragma once
// System DLLs loaded from the system directory only, and functions bound at
// run time by name, so the program runs on older Windows and under Wine and
// never picks up a DLL planted beside it or on the search path.
#include <windows.h>

#include <string>

#include "platform/result.h"
#include "platform/win32/unique_resource.h"

namespace pelloquin::win32 {

// Owns a module loaded with LoadLibraryExW: a system DLL from the system
// directory only, or a DLL named by its full path.
class SystemLibrary {
 public:
  SystemLibrary() = default;
  static Result<SystemLibrary> load(const wchar_t* name);
  // The DLL at `path`, never one found by a search; `flags` say where its own
  // dependencies come from (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR: its own folder).
  static Result<SystemLibrary> loadPath(const std::wstring& path, DWORD flags);

  // Keeps the module loaded until the process ends, whatever becomes of this
  // owner: for code whose objects and threads may outlive any one caller.
  void pin() const;

  HMODULE get() const { return module_.get(); }
  // The named export as a typed pointer, or null where this Windows lacks it.
  template <class Function>
  Function* find(const char* name) const {
    if (!module_) return nullptr;
    return reinterpret_cast<Function*>(
        reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
  }

 private:
  explicit SystemLibrary(HMODULE module) : module_(module) {}
  UniqueModule module_;
};

// A function from a system DLL that stays loaded for the life of the process
// (user32, gdi32, shell32 and the like); null where the export is missing.
template <class Function>
Function* systemFunction(const wchar_t* library, const char* name);

void* systemExport(const wchar_t* library, const char* name);

template <class Function>
Function* systemFunction(const wchar_t* library, const char* name) {
  return reinterpret_cast<Function*>(systemExport(library, name));
}

// Restricts the process's DLL search to the system directory: called first
// thing in main, so no DLL beside the program or on the path is ever loaded.
void restrictDllSearch();

// The system's message for a last-error code, without trailing line breaks;
// an insert it holds reads "it".
std::string systemMessage(DWORD code);

}  // namespace pelloquin::win32
