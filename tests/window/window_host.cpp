// Runs the window on its own, the way Pelloquin.exe's window mode does but
// without the server: window_host ADDRESS [PREPARATION], then the error box
// with openWindow's error, if any. A preparation sets up a failure of the
// thread before the window starts:
//   multithreaded   the thread already is in the multithreaded COM apartment
//   class-taken     the window class name is already registered
//   creation-vetoed a CBT hook refuses the creation of Pelloquin's window
// The window's recoveries are timed by a clock that the runtime double sets.
#include <objbase.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/utf.h"
#include "window/open_window.h"

namespace {

// The clock that times the window's recoveries here: it stands still until
// the runtime double sets it (its "clock:MS" step), so a scenario plays
// minutes of a browser's life in no time. Read and set on the window thread.
std::uint64_t testClockMs = 0;
std::uint64_t testClock() { return testClockMs; }

// Refuses the window of Pelloquin's class only, so the error box still opens.
LRESULT CALLBACK refuseCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    wchar_t name[64] = {};
    GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
    if (lstrcmpW(name, L"Pelloquin.NativeWindow.v1") == 0) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

extern "C" __declspec(dllexport) void pelloquinSetTestClock(std::uint64_t ms) { testClockMs = ms; }

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring preparation = argc > 2 ? argv[2] : L"";
  if (preparation == L"multithreaded") {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  } else if (preparation == L"class-taken") {
    WNDCLASSEXW wndClass{};
    wndClass.cbSize = sizeof wndClass;
    wndClass.lpfnWndProc = DefWindowProcW;
    wndClass.hInstance = GetModuleHandleW(nullptr);
    wndClass.lpszClassName = L"Pelloquin.NativeWindow.v1";
    RegisterClassExW(&wndClass);
  } else if (preparation == L"creation-vetoed") {
    SetWindowsHookExW(WH_CBT, refuseCreation, nullptr, GetCurrentThreadId());
  }
  pelloquin::Error error = pelloquin::openWindow(pelloquin::narrow(argv[1]), nullptr, &testClock);
  if (error) pelloquin::showErrorBox(error.message());
  return 0;
}
