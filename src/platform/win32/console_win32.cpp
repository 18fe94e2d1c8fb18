#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/utf.h"
#include "platform/win32/system_library.h"

namespace pelloquin {

void useBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

Result<std::size_t> readStandardInput(std::span<char> buffer) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return std::size_t{0};
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 20));
  if (ReadFile(input, buffer.data(), want, &got, nullptr)) return std::size_t{got};
  DWORD code = GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
    return std::size_t{0};  // the writer closed it
  return Error::fromWindowsError("could not read standard input", code);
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
