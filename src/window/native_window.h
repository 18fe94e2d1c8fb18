#pragma once
// The native window: all window and browser state of one openWindow call,
// the window procedure, painting, sizing, and the failure and shutdown paths
// (native_window.cpp); the embedded browser host (browser_host.cpp); and the
// lock that keeps the browser on the dashboard (view_lock.cpp).
//
// Everything here belongs to the one thread that runs openWindow, a
// single-threaded COM apartment: the window procedure, the watchdog timer and
// every WebView2 callback are dispatched by its message loop, so nothing
// takes a lock. Callbacks never tear the window down themselves: `fail`
// posts a message and the window procedure closes the window later.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/browser_recovery.h"
#include "window/com_callback.h"
#include "window/com_ptr.h"
#include "window/desktop_feed.h"
#include "window/desktop_shell.h"
#include "window/url.h"
#include "window/webview2.h"
#include "window/webview_loader.h"
#include "window/window_api.h"

namespace pelloquin {

inline constexpr wchar_t kWindowTitle[] = L"Pelloquin";
inline constexpr UINT kFailureMessage = WM_APP + 1;
// Posted when the browser process has gone: the window starts a new one on a
// later turn, outside the runtime's call that reported it.
inline constexpr UINT kReplaceBrowserMessage = WM_APP + 2;
inline constexpr UINT_PTR kWatchdogTimer = 1;
inline constexpr UINT kWatchdogPeriodMs = 16000;
// How long a closing window waits for its browser to clear its data.
inline constexpr UINT_PTR kClearingTimer = 3;
inline constexpr UINT kClearingLimitMs = 3000;
// WM_APP + 3, WM_APP + 4 and timer 4 belong to the desktop shell (desktop_shell.h).

class NativeWindow {
 public:
  NativeWindow(const WindowApi& api, WebViewLoader& loader, Url target,
               std::shared_ptr<DesktopFeed> feed, MonotonicClock clock);
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow() { shutdown(); }

  // Registers the class, creates, decorates, sizes and shows the window.
  Error create();
  // Starts the browser; it completes on later turns of the message loop.
  Error loadRuntime(const std::wstring& userDataFolder);

  // Null until create() succeeded.
  HWND hwnd() const { return hwnd_; }
  // The first failure recorded, if any: the window closes because of it.
  const std::optional<std::string>& failure() const { return unexpected_; }

  // Records the first failure and has the window close on a later turn.
  void fail(const std::string& message);
  // Runs once: closes the browser, releases it and closes every callback.
  void shutdown();

  // The browser host's completions and the view's events.
  HRESULT environmentCompleted(HRESULT errorCode, webview2::ICoreWebView2Environment* environment);
  HRESULT controllerFinished(HRESULT errorCode, webview2::ICoreWebView2Controller* controller);
  HRESULT navigationStarting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT frameNavigationStarting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT documentTitleChanged(IUnknown* args);
  HRESULT closePopup(webview2::ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT denyPermission(webview2::ICoreWebView2PermissionRequestedEventArgs* args);
  HRESULT navigationFinished(webview2::ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT processFailed(webview2::ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT browsingDataCleared(HRESULT errorCode);

  static LRESULT CALLBACK wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // The embedded browser, owned by the browser host (browser_host.cpp).
  struct Browser {
    std::wstring userDataFolder;
    com_ptr<webview2::ICoreWebView2Environment> env;
    com_ptr<webview2::ICoreWebView2Controller> controller;
    com_ptr<webview2::ICoreWebView2> view;
    // Every callback object handed to the runtime, in creation order.
    std::vector<CallbackRef> handlers;
    // The navigation to the dashboard has been issued.
    bool started = false;
    // The browser process has gone and a new one is to be started: the old
    // browser's reports are moot.
    bool replacing = false;
    // The controller is InPrivate: the browser writes no browsing data.
    bool inPrivate = false;
    // The closing window has asked the browser to clear its data.
    bool clearing = false;
    // A recovery's reload was issued and its load has not ended yet.
    bool reloading = false;
    RecoveryBudget recoveries;
    UnresponsiveWatch unresponsive;
  };
  // What the view lock (view_lock.cpp) keeps: the one address the browser
  // may show, whether the dashboard has finished its first load, and whether
  // the document now shown is a dashboard that loaded, whose title the
  // window then carries.
  struct Lock {
    Url allowed;
    bool painted = false;
    bool titled = false;
  };

  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void paint();
  void resize();
  void decorateWindow();
  void sizeWindow();
  int nativeDPI() const;
  // Has the page open on a tool's tab, once the dashboard has loaded.
  void showTool(const std::string& toolId);
  void postPendingTool();

  // browser_host.cpp
  HRESULT createController(
      webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
  void closeBrowser();
  bool spendRecovery();
  void reload();
  void replaceBrowser();
  bool retryFailedReload(bool loaded);
  bool clearBeforeClosing();

  // view_lock.cpp
  bool lockView();
  bool leadsToDashboard(webview2::ICoreWebView2NavigationStartingEventArgs& args) const;
  void showTitle();
  template <class Handler, class Event>
  bool addEvent(HRESULT (STDMETHODCALLTYPE webview2::ICoreWebView2::*add)(Event*,
                                                                          EventRegistrationToken*),
                Handler* handler);

  const WindowApi& api_;
  WebViewLoader& loader_;
  const Url target_;
  const MonotonicClock clock_;
  HWND hwnd_ = nullptr;
  Browser browser_;
  Lock lock_;
  std::shared_ptr<DesktopFeed> feed_;
  // The icon and the taskbar button, from create() to shutdown.
  std::unique_ptr<DesktopShell> desktop_;
  // The tool whose tab the page is to open once it has loaded.
  std::string pendingTool_;
  bool closing_ = false;
  bool minimized_ = false;
  bool shutDown_ = false;
  std::optional<std::string> unexpected_;
};

// The one window the window procedure serves, set for the life of an
// openWindow call.
class CurrentWindow {
 public:
  explicit CurrentWindow(NativeWindow& window);
  CurrentWindow(const CurrentWindow&) = delete;
  CurrentWindow& operator=(const CurrentWindow&) = delete;
  ~CurrentWindow();
  static NativeWindow* get();
};

}  // namespace pelloquin
