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

#include <optional>
#include <string>
#include <vector>

#include "window/com_callback.h"
#include "window/com_ptr.h"
#include "window/url.h"
#include "window/webview2.h"
#include "window/webview_loader.h"
#include "window/window_api.h"

namespace pelloquin {

inline constexpr UINT kFailureMessage = WM_APP + 1;
inline constexpr UINT_PTR kWatchdogTimer = 1;
inline constexpr UINT kWatchdogPeriodMs = 16000;

class NativeWindow {
 public:
  NativeWindow(const WindowApi& api, WebViewLoader& loader, Url target);
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow() { shutdown(); }

  // Registers the class, creates, decorates, sizes and shows the window.
  Error create();
  // Starts the browser; it completes on later turns of the message loop.
  Error loadRuntime(const std::wstring& userDataFolder);

  void paint();
  void resize();
  // Records the first failure and has the window close on a later turn.
  void fail(const std::string& message);
  // Runs once: closes the browser, releases it and closes every callback.
  void shutdown();

  // The browser host's completions and the view's events.
  HRESULT environmentCompleted(HRESULT errorCode, webview2::ICoreWebView2Environment* environment);
  HRESULT controllerFinished(HRESULT errorCode, webview2::ICoreWebView2Controller* controller);
  HRESULT navigationStarting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT closePopup(webview2::ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT denyPermission(webview2::ICoreWebView2PermissionRequestedEventArgs* args);
  HRESULT navigationFinished(webview2::ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT processFailed(webview2::ICoreWebView2ProcessFailedEventArgs* args);

  static LRESULT CALLBACK wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd = nullptr;
  const Url target;
  const Url allowed;
  com_ptr<webview2::ICoreWebView2Environment> env;
  com_ptr<webview2::ICoreWebView2Controller> controller;
  com_ptr<webview2::ICoreWebView2> view;
  std::vector<CallbackRef> handlers;
  bool started = false;
  bool painted = false;
  bool closing = false;
  bool minimized = false;
  std::optional<std::string> unexpected;

 private:
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void decorateWindow();
  void sizeWindow();
  int nativeDPI() const;
  bool lockView();
  template <class Handler, class Event>
  bool addEvent(HRESULT (STDMETHODCALLTYPE webview2::ICoreWebView2::*add)(Event*,
                                                                          EventRegistrationToken*),
                Handler* handler);

  const WindowApi& api_;
  WebViewLoader& loader_;
  bool shutDown_ = false;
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
