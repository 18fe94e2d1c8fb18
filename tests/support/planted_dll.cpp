// A stand-in for a DLL that another download left beside Pelloquin.exe. Once
// loaded into a process it leaves a mark, an empty file named after its own
// file name plus ".ran", in the folder named by PELLOQUIN_PLANT_MARKS, so a
// test sees which of the planted copies ran code in which process.
#include <windows.h>

#include <string>

#include "platform/win32/unique_resource.h"

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t folder[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"PELLOQUIN_PLANT_MARKS", folder, MAX_PATH);
  wchar_t module[MAX_PATH];
  DWORD moduleLength = GetModuleFileNameW(self, module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || moduleLength == 0 || moduleLength >= MAX_PATH)
    return TRUE;
  std::wstring name(module, moduleLength);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  std::wstring mark = std::wstring(folder, length) + L"\\" + name + L".ran";
  pelloquin::win32::UniqueHandle file(CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return TRUE;
}
