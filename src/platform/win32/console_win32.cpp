#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/utf.h"
#include "platform/win32/system_library.h"

namespace pelloquin {

void useBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool writeStandardOutput(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}

void showErrorBox(std::string_view text) {
  using MessageBoxFn = int WINAPI(HWND, LPCWSTR, LPCWSTR, UINT);
  auto* messageBox = win32::systemFunction<MessageBoxFn>(L"user32.dll", "MessageBoxW");
  if (!messageBox) return;
  std::wstring wide = widen(text);
  messageBox(nullptr, wide.c_str(), L"Pelloquin", MB_OK | MB_ICONERROR);
}

}  // namespace pelloquin
