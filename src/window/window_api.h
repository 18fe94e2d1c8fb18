#pragma once
// The system functions the window uses, each bound at run time by name from
// its library in the system directory. The optional ones are null where the
// running Windows lacks them (older Windows 10, Wine) and are then skipped.
#include <windows.h>

#include <shellapi.h>
#include <unknwn.h>

#include "platform/result.h"

namespace pelloquin {

struct WindowApi {
  // kernel32.dll
  HMODULE(WINAPI* GetModuleHandleW)(LPCWSTR);
  // gdi32.dll
  HBRUSH(WINAPI* CreateSolidBrush)(COLORREF);
  int(WINAPI* SetBkMode)(HDC, int);
  COLORREF(WINAPI* SetTextColor)(HDC, COLORREF);
  HBITMAP(WINAPI* CreateDIBSection)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
  HBITMAP(WINAPI* CreateBitmap)(int, int, UINT, UINT, const void*);
  BOOL(WINAPI* DeleteObject)(HGDIOBJ);
  // ole32.dll
  HRESULT(WINAPI* CoInitializeEx)(LPVOID, DWORD);
  void(WINAPI* CoUninitialize)();
  LPVOID(WINAPI* CoTaskMemAlloc)(SIZE_T);
  HRESULT(WINAPI* CoCreateInstance)(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*);
  // shell32.dll
  BOOL(WINAPI* Shell_NotifyIconW)(DWORD, PNOTIFYICONDATAW);
  // user32.dll
  HICON(WINAPI* LoadIconW)(HINSTANCE, LPCWSTR);
  HCURSOR(WINAPI* LoadCursorW)(HINSTANCE, LPCWSTR);
  ATOM(WINAPI* RegisterClassExW)(const WNDCLASSEXW*);
  HWND(WINAPI* CreateWindowExW)
  (DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
  BOOL(WINAPI* DestroyWindow)(HWND);
  LRESULT(WINAPI* SendMessageW)(HWND, UINT, WPARAM, LPARAM);
  BOOL(WINAPI* PostMessageW)(HWND, UINT, WPARAM, LPARAM);
  BOOL(WINAPI* ShowWindow)(HWND, int);
  BOOL(WINAPI* UpdateWindow)(HWND);
  BOOL(WINAPI* SetWindowTextW)(HWND, LPCWSTR);
  BOOL(WINAPI* SystemParametersInfoW)(UINT, UINT, PVOID, UINT);
  HMONITOR(WINAPI* MonitorFromWindow)(HWND, DWORD);
  BOOL(WINAPI* GetMonitorInfoW)(HMONITOR, LPMONITORINFO);
  BOOL(WINAPI* SetWindowPos)(HWND, HWND, int, int, int, int, UINT);
  HDC(WINAPI* BeginPaint)(HWND, LPPAINTSTRUCT);
  BOOL(WINAPI* EndPaint)(HWND, const PAINTSTRUCT*);
  BOOL(WINAPI* GetClientRect)(HWND, LPRECT);
  int(WINAPI* FillRect)(HDC, const RECT*, HBRUSH);
  int(WINAPI* DrawTextW)(HDC, LPCWSTR, int, LPRECT, UINT);
  LRESULT(WINAPI* DefWindowProcW)(HWND, UINT, WPARAM, LPARAM);
  void(WINAPI* PostQuitMessage)(int);
  UINT_PTR(WINAPI* SetTimer)(HWND, UINT_PTR, UINT, TIMERPROC);
  BOOL(WINAPI* KillTimer)(HWND, UINT_PTR);
  BOOL(WINAPI* GetMessageW)(LPMSG, HWND, UINT, UINT);
  BOOL(WINAPI* PeekMessageW)(LPMSG, HWND, UINT, UINT, UINT);
  BOOL(WINAPI* TranslateMessage)(const MSG*);
  LRESULT(WINAPI* DispatchMessageW)(const MSG*);
  // user32.dll: the notification-area icon, its menu and the taskbar button
  UINT(WINAPI* RegisterWindowMessageW)(LPCWSTR);
  HANDLE(WINAPI* LoadImageW)(HINSTANCE, LPCWSTR, UINT, int, int, UINT);
  HICON(WINAPI* CreateIconIndirect)(PICONINFO);
  BOOL(WINAPI* DestroyIcon)(HICON);
  int(WINAPI* GetSystemMetrics)(int);
  HMENU(WINAPI* CreatePopupMenu)();
  BOOL(WINAPI* AppendMenuW)(HMENU, UINT, UINT_PTR, LPCWSTR);
  BOOL(WINAPI* SetMenuDefaultItem)(HMENU, UINT, UINT);
  BOOL(WINAPI* TrackPopupMenuEx)(HMENU, UINT, int, int, HWND, LPTPMPARAMS);
  BOOL(WINAPI* DestroyMenu)(HMENU);
  BOOL(WINAPI* SetForegroundWindow)(HWND);
  BOOL(WINAPI* IsIconic)(HWND);
  BOOL(WINAPI* GetCursorPos)(LPPOINT);

  // Optional: null where this Windows does not export them.
  BOOL(WINAPI* SetProcessDpiAwarenessContext)(HANDLE);
  UINT(WINAPI* GetDpiForWindow)(HWND);
  int(WINAPI* GetSystemMetricsForDpi)(int, UINT);
  HRESULT(WINAPI* DwmSetWindowAttribute)(HWND, DWORD, LPCVOID, DWORD);
  HRESULT(WINAPI* SetCurrentProcessExplicitAppUserModelID)(PCWSTR);
};

// Binds every function once per process; an error names the first required
// function that could not be found.
Result<const WindowApi*> windowApi();

// Calls `function` with `args` only where the running Windows exports it.
template <class Function, class... Args>
void optional(Function* function, Args... args) {
  if (function) function(args...);
}

}  // namespace pelloquin
