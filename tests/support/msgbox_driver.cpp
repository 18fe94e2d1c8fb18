// A small Windows UI-automation helper for tests: waits for a message box
// with the given caption, prints its text (UTF-8, one line feed), and presses
// OK. Usage: msgbox_driver CAPTION [TIMEOUT_MS [--leave]]. Exit 0 when a box
// was found and dismissed (with --leave: found and left on screen), 1 when
// none appeared in time.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Found {
  std::wstring text;
};

BOOL CALLBACK collectStatic(HWND child, LPARAM param) {
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  if (lstrcmpiW(className, L"Static") != 0) return TRUE;
  int length = GetWindowTextLengthW(child);
  if (length <= 0) return TRUE;  // the icon is a Static without text
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(child, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  reinterpret_cast<Found*>(param)->text = text;
  return FALSE;
}

std::string utf8(const std::wstring& w) {
  int size = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 2) {
    std::fputs("usage: msgbox_driver CAPTION [TIMEOUT_MS [--leave]]\n", stderr);
    return 2;
  }
  const wchar_t* caption = argv[1];
  DWORD timeout = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 20000;
  const bool leave = argc > 3 && lstrcmpW(argv[3], L"--leave") == 0;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout) {
    HWND box = FindWindowW(L"#32770", caption);
    if (box) {
      Found found;
      // The text control may appear a moment after the dialog itself.
      for (int attempt = 0; attempt < 50 && found.text.empty(); ++attempt) {
        EnumChildWindows(box, collectStatic, reinterpret_cast<LPARAM>(&found));
        if (found.text.empty()) Sleep(20);
      }
      std::string line = utf8(found.text) + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
      if (!leave) PostMessageW(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(25);
  }
  return 1;
}
