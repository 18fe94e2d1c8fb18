// The view lock: the embedded browser shows the dashboard and nothing else.
// Features the page has no use for are switched off, navigations anywhere
// but back to the dashboard are cancelled, new windows and permissions are
// refused, and the first load decides the window's fate.
//
// The window's title follows the page's, and only the dashboard's own: a
// document's title counts once that document has loaded from the dashboard
// address. Navigations elsewhere are cancelled, so the main frame holds
// either the dashboard or a document that failed to load it: an empty one,
// whose title the runtime may make from its address, the session key's
// fragment included. That title never reaches the window.
#include "platform/utf.h"
#include "platform/win32/unique_resource.h"
#include "window/dashboard_address.h"
#include "window/native_window.h"
#include "window/window_callbacks.h"

namespace pelloquin {

using webview2::ICoreWebView2;
using webview2::ICoreWebView2Settings;

template <class Handler, class Event>
bool NativeWindow::addEvent(
    HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Event*, EventRegistrationToken*),
    Handler* handler) {
  // The token is not kept: closing the controller ends every registration.
  EventRegistrationToken token{};
  if (FAILED((browser_.view.get()->*add)(handler->com(), &token))) {
    handler->close();
    return false;
  }
  browser_.handlers.emplace_back(handler);
  return true;
}

bool NativeWindow::lockView() {
  com_ptr<ICoreWebView2Settings> settings;
  if (FAILED(browser_.view->get_Settings(settings.put())) || !settings) return false;

  // Web messages stay on so that the window can tell the page which tab to
  // open; the page's own messages reach nothing, as no handler listens.
  if (FAILED(settings->put_IsWebMessageEnabled(TRUE))) return false;
  using Setter = HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings::*)(BOOL);
  static constexpr Setter kSwitchedOff[] = {
      &ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled,
      &ICoreWebView2Settings::put_IsStatusBarEnabled,
      &ICoreWebView2Settings::put_AreDevToolsEnabled,
      &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled,
      &ICoreWebView2Settings::put_AreHostObjectsAllowed,
      &ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled,
  };
  for (Setter setter : kSwitchedOff) {
    if (FAILED((settings.get()->*setter)(FALSE))) return false;
  }
  if (auto settings3 = settings.as<webview2::ICoreWebView2Settings3>()) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }

  // Each callback is made just before its registration, so none is made
  // after one fails.
  if (!(addEvent(&ICoreWebView2::add_NavigationStarting, new NavigationHandler(this)) &&
        addEvent(&ICoreWebView2::add_FrameNavigationStarting, new FrameNavigationHandler(this)) &&
        addEvent(&ICoreWebView2::add_NewWindowRequested, new PopupHandler(this)) &&
        addEvent(&ICoreWebView2::add_PermissionRequested, new PermissionHandler(this)) &&
        addEvent(&ICoreWebView2::add_NavigationCompleted, new FinishedHandler(this)) &&
        addEvent(&ICoreWebView2::add_ProcessFailed, new FailedHandler(this)))) {
    return false;
  }
  // The title is a convenience: a runtime that refuses it leaves the window
  // named "Pelloquin", which is no reason to close it.
  addEvent(&ICoreWebView2::add_DocumentTitleChanged, new TitleHandler(this));
  return true;
}

bool NativeWindow::leadsToDashboard(
    webview2::ICoreWebView2NavigationStartingEventArgs& args) const {
  win32::CoTaskString uri;
  return SUCCEEDED(args.get_Uri(uri.put())) && uri.get() &&
         allowsNavigation(lock_.allowed, narrow(uri.get()));
}

HRESULT NativeWindow::navigationStarting(webview2::ICoreWebView2NavigationStartingEventArgs* args) {
  if (args && !leadsToDashboard(*args)) return args->put_Cancel(TRUE);
  // A new document is on its way; its title counts once it has loaded.
  lock_.titled = false;
  return S_OK;
}

HRESULT NativeWindow::frameNavigationStarting(
    webview2::ICoreWebView2NavigationStartingEventArgs* args) {
  if (args && !leadsToDashboard(*args)) return args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT NativeWindow::closePopup(webview2::ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled without a new window: the request is consumed and nothing opens.
  return args ? args->put_Handled(TRUE) : S_OK;
}

HRESULT NativeWindow::denyPermission(webview2::ICoreWebView2PermissionRequestedEventArgs* args) {
  return args ? args->put_State(webview2::PermissionState::Deny) : S_OK;
}

HRESULT NativeWindow::navigationFinished(
    webview2::ICoreWebView2NavigationCompletedEventArgs* args) {
  if (!args || closing_ || !browser_.started) return S_OK;
  BOOL success = FALSE;
  const bool loaded = SUCCEEDED(args->get_IsSuccess(&success)) && success;
  const bool retried = retryFailedReload(loaded);
  // Only the first navigation after ours decides; a later reload never fails the window.
  if (!lock_.painted && !retried) {
    if (!loaded) {
      fail(
          "Pelloquin couldn't load its local dashboard. Check whether local loopback connections "
          "are allowed.");
      return S_OK;
    }
    lock_.painted = true;
    api_.KillTimer(hwnd_, kWatchdogTimer);
  }
  if (loaded) {
    lock_.titled = true;
    showTitle();
    postPendingTool();
  } else if (!lock_.titled) {
    // The dashboard did not load again: the window no longer shows its
    // figures. (A cancelled navigation also ends unloaded, but leaves the
    // dashboard and its title as they were.)
    api_.SetWindowTextW(hwnd_, kWindowTitle);
  }
  return S_OK;
}

HRESULT NativeWindow::documentTitleChanged(IUnknown* /*args*/) {
  if (lock_.titled && !closing_) showTitle();
  return S_OK;
}

void NativeWindow::showTitle() {
  if (!browser_.view) return;
  win32::CoTaskString title;
  const bool read = SUCCEEDED(browser_.view->get_DocumentTitle(title.put())) && title.get() &&
                    *title.get() != L'\0';
  api_.SetWindowTextW(hwnd_, read ? title.get() : kWindowTitle);
}

}  // namespace pelloquin
