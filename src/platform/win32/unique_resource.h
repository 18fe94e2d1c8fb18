#pragma once
// The owners of every kind of Windows resource, on the one owner template
// (platform/unique_resource.h).
//
// The release functions are linked directly from KnownDLLs (kernel32,
// advapi32), so a resource can never leak because a lookup failed. The one
// exception is CoTaskMemFree: linking ole32 would load it, with user32 and
// gdi32, into every process, the short status-line one included; it is
// bound once from System32, where the shell that handed out such memory has
// already found it.
#include <windows.h>

#include "platform/unique_resource.h"

namespace pelloquin::win32 {

// A kernel handle; both null and INVALID_HANDLE_VALUE mean none.
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void release(Value value) { CloseHandle(value); }
};

struct RegistryKeyTraits {
  using Value = HKEY;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr; }
  static void release(Value value) { RegCloseKey(value); }
};

struct ModuleTraits {
  using Value = HMODULE;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr; }
  static void release(Value value) { FreeLibrary(value); }
};

// Memory that the system allocated with LocalAlloc (FormatMessageW,
// CommandLineToArgvW).
template <class T>
struct LocalMemoryTraits {
  using Value = T*;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr; }
  static void release(Value value) { LocalFree(value); }
};

// Memory that the system allocated with CoTaskMemAlloc (known folder paths,
// the browser's strings).
void freeCoTaskMemory(void* memory);
template <class T>
struct CoTaskMemoryTraits {
  using Value = T*;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr; }
  static void release(Value value) {
    freeCoTaskMemory(const_cast<void*>(static_cast<const void*>(value)));
  }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueRegistryKey = UniqueResource<RegistryKeyTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;
template <class T>
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits<T>>;
using CoTaskString = UniqueResource<CoTaskMemoryTraits<wchar_t>>;

}  // namespace pelloquin::win32
