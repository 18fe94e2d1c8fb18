// Window mode's entry: checks the address, prepares the thread and the
// browser's data folder, runs the window and its message loop, and returns
// the first failure (or none after an ordinary close).
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/environment.h"
#include "platform/try.h"
#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "window/dashboard_address.h"
#include "window/hresult_text.h"
#include "window/native_window.h"
#include "window/open_window.h"

namespace pelloquin {
namespace {

// Ends the thread's COM apartment on every way out.
class ComApartment {
 public:
  explicit ComApartment(const WindowApi& api) : api_(api) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() { api_.CoUninitialize(); }

 private:
  const WindowApi& api_;
};

// Destroys the window on every way out that did not end the message loop.
class WindowDestroyer {
 public:
  WindowDestroyer(const WindowApi& api, const NativeWindow& window) : api_(api), window_(window) {}
  WindowDestroyer(const WindowDestroyer&) = delete;
  WindowDestroyer& operator=(const WindowDestroyer&) = delete;
  ~WindowDestroyer() {
    if (loopEnded_ || !window_.hwnd()) return;
    api_.DestroyWindow(window_.hwnd());
    // WM_DESTROY posted a quit that no loop of ours will read; left in the
    // queue it would end the next modal loop of this thread, which is the
    // message box that shows this very failure.
    MSG quit;
    api_.PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  void loopEnded() { loopEnded_ = true; }

 private:
  const WindowApi& api_;
  const NativeWindow& window_;
  bool loopEnded_ = false;
};

Result<std::wstring> makeUserDataFolder() {
  std::optional<std::string> base = environmentVariable("LocalAppData");
  if (!base || base->empty()) return Error::make("could not locate the Windows app data folder");
  std::filesystem::path folder = std::filesystem::path(widen(*base)) / L"Pelloquin" / L"WebView2";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    return Error::make("could not create Pelloquin's local app data folder");
  }
  return folder.wstring();
}

Error runWindow(const std::string& address, std::shared_ptr<DesktopFeed> feed,
                MonotonicClock clock) {
  std::optional<Url> target = acceptDashboardAddress(address);
  if (!target) return Error::make("invalid local dashboard address");
  const WindowApi& api = *TRY_WRAP(windowApi(), "could not initialize the desktop window");

  const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
  optional(api.SetProcessDpiAwarenessContext, kPerMonitorAwareV2);
  optional(api.SetCurrentProcessExplicitAppUserModelID, L"Pelloquin.Desktop");

  HRESULT apartment = api.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(apartment)) {
    return Error::make("could not initialize the desktop window (" + hresultText(apartment) + ")",
                       apartment);
  }
  ComApartment comApartment(api);

  const std::wstring userDataFolder = TRY(makeUserDataFolder());

  WebViewLoader& loader = processLoader();
  NativeWindow window(api, loader, *target, std::move(feed), clock ? clock : &GetTickCount64);
  CurrentWindow current(window);
  if (Error error = window.create()) return error;
  WindowDestroyer destroyer(api, window);

  // The loader's error already says what went wrong and what to do.
  if (Error error = window.loadRuntime(userDataFolder)) return error;
  api.SetTimer(window.hwnd(), kWatchdogTimer, kWatchdogPeriodMs, nullptr);

  MSG nativeMsg{};
  for (;;) {
    BOOL got = api.GetMessageW(&nativeMsg, nullptr, 0, 0);
    if (got == -1) {
      return Error::make("Windows message loop did not finish: " +
                         win32::systemMessage(GetLastError()));
    }
    if (got == 0) {
      destroyer.loopEnded();
      return window.failure() ? Error::make(*window.failure()) : Error();
    }
    api.TranslateMessage(&nativeMsg);
    api.DispatchMessageW(&nativeMsg);
  }
}

}  // namespace

Error openWindow(const std::string& address, std::shared_ptr<DesktopFeed> feed,
                 MonotonicClock clock) {
  try {
    return runWindow(address, std::move(feed), clock);
  } catch (...) {
    // Errors are values; this only keeps an allocation failure in a callback
    // from unwinding out of the window.
    return Error::make("Pelloquin's window stopped unexpectedly.");
  }
}

}  // namespace pelloquin
