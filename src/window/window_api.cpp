#include "window/window_api.h"

#include <string>

#include "platform/win32/system_library.h"

namespace pelloquin {
namespace {

struct Binder {
  std::string missing;

  template <class Function>
  void required(Function*& slot, const wchar_t* library, const char* name) {
    slot = win32::systemFunction<Function>(library, name);
    if (!slot && missing.empty()) missing = name;
  }
  template <class Function>
  void optional(Function*& slot, const wchar_t* library, const char* name) {
    slot = win32::systemFunction<Function>(library, name);
  }
};

Result<WindowApi> bind() {
  WindowApi api{};
  Binder b;
  b.required(api.GetModuleHandleW, L"kernel32.dll", "GetModuleHandleW");
  b.required(api.CreateSolidBrush, L"gdi32.dll", "CreateSolidBrush");
  b.required(api.SetBkMode, L"gdi32.dll", "SetBkMode");
  b.required(api.SetTextColor, L"gdi32.dll", "SetTextColor");
  b.required(api.CreateDIBSection, L"gdi32.dll", "CreateDIBSection");
  b.required(api.CreateBitmap, L"gdi32.dll", "CreateBitmap");
  b.required(api.DeleteObject, L"gdi32.dll", "DeleteObject");
  b.required(api.CoInitializeEx, L"ole32.dll", "CoInitializeEx");
  b.required(api.CoUninitialize, L"ole32.dll", "CoUninitialize");
  b.required(api.CoTaskMemAlloc, L"ole32.dll", "CoTaskMemAlloc");
  b.required(api.CoCreateInstance, L"ole32.dll", "CoCreateInstance");
  b.required(api.Shell_NotifyIconW, L"shell32.dll", "Shell_NotifyIconW");
  const wchar_t* user32 = L"user32.dll";
  b.required(api.LoadIconW, user32, "LoadIconW");
  b.required(api.LoadCursorW, user32, "LoadCursorW");
  b.required(api.RegisterClassExW, user32, "RegisterClassExW");
  b.required(api.CreateWindowExW, user32, "CreateWindowExW");
  b.required(api.DestroyWindow, user32, "DestroyWindow");
  b.required(api.SendMessageW, user32, "SendMessageW");
  b.required(api.PostMessageW, user32, "PostMessageW");
  b.required(api.ShowWindow, user32, "ShowWindow");
  b.required(api.UpdateWindow, user32, "UpdateWindow");
  b.required(api.SetWindowTextW, user32, "SetWindowTextW");
  b.required(api.SystemParametersInfoW, user32, "SystemParametersInfoW");
  b.required(api.MonitorFromWindow, user32, "MonitorFromWindow");
  b.required(api.GetMonitorInfoW, user32, "GetMonitorInfoW");
  b.required(api.SetWindowPos, user32, "SetWindowPos");
  b.required(api.BeginPaint, user32, "BeginPaint");
  b.required(api.EndPaint, user32, "EndPaint");
  b.required(api.GetClientRect, user32, "GetClientRect");
  b.required(api.FillRect, user32, "FillRect");
  b.required(api.DrawTextW, user32, "DrawTextW");
  b.required(api.DefWindowProcW, user32, "DefWindowProcW");
  b.required(api.PostQuitMessage, user32, "PostQuitMessage");
  b.required(api.SetTimer, user32, "SetTimer");
  b.required(api.KillTimer, user32, "KillTimer");
  b.required(api.GetMessageW, user32, "GetMessageW");
  b.required(api.PeekMessageW, user32, "PeekMessageW");
  b.required(api.TranslateMessage, user32, "TranslateMessage");
  b.required(api.DispatchMessageW, user32, "DispatchMessageW");
  b.required(api.RegisterWindowMessageW, user32, "RegisterWindowMessageW");
  b.required(api.LoadImageW, user32, "LoadImageW");
  b.required(api.CreateIconIndirect, user32, "CreateIconIndirect");
  b.required(api.DestroyIcon, user32, "DestroyIcon");
  b.required(api.GetSystemMetrics, user32, "GetSystemMetrics");
  b.required(api.CreatePopupMenu, user32, "CreatePopupMenu");
  b.required(api.AppendMenuW, user32, "AppendMenuW");
  b.required(api.SetMenuDefaultItem, user32, "SetMenuDefaultItem");
  b.required(api.TrackPopupMenuEx, user32, "TrackPopupMenuEx");
  b.required(api.DestroyMenu, user32, "DestroyMenu");
  b.required(api.SetForegroundWindow, user32, "SetForegroundWindow");
  b.required(api.IsIconic, user32, "IsIconic");
  b.required(api.GetCursorPos, user32, "GetCursorPos");
  b.optional(api.SetProcessDpiAwarenessContext, user32, "SetProcessDpiAwarenessContext");
  b.optional(api.GetDpiForWindow, user32, "GetDpiForWindow");
  b.optional(api.GetSystemMetricsForDpi, user32, "GetSystemMetricsForDpi");
  b.optional(api.DwmSetWindowAttribute, L"dwmapi.dll", "DwmSetWindowAttribute");
  b.optional(api.SetCurrentProcessExplicitAppUserModelID, L"shell32.dll",
             "SetCurrentProcessExplicitAppUserModelID");
  if (!b.missing.empty()) return Error::make("could not find the system function " + b.missing);
  return api;
}

}  // namespace

Result<const WindowApi*> windowApi() {
  static const Result<WindowApi> bound = bind();
  if (!bound) return bound.error();
  return &*bound;
}

}  // namespace pelloquin
