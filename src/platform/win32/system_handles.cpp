#include "platform/win32/system_handles.h"

#include <objbase.h>

#include "platform/win32/system_library.h"

namespace pelloquin::win32 {

RegistryKey::~RegistryKey() {
  if (!key_) return;
  if (auto* close = systemFunction<decltype(::RegCloseKey)>(L"advapi32.dll", "RegCloseKey"))
    close(key_);
}

KernelHandle::~KernelHandle() {
  if (!valid()) return;
  if (auto* close = systemFunction<decltype(::CloseHandle)>(L"kernel32.dll", "CloseHandle"))
    close(handle_);
}

ShellString::~ShellString() {
  // Freed whether or not the call that filled it succeeded.
  if (!text_) return;
  if (auto* free = systemFunction<decltype(::CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree"))
    free(text_);
}

}  // namespace pelloquin::win32
