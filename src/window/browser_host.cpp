// The embedded browser host: starts the WebView2 environment with our user
// data folder, takes the environment and then the controller from their
// completion callbacks, points the locked browser at the dashboard, and
// brings the browser back when one of its processes fails
// (browser_recovery.h).
//
// The session key travels in the dashboard's address, so the controller is
// made InPrivate where the runtime offers it: nothing of the browsing,
// address included, is then written to the user data folder. Where the
// runtime refuses it, the closing window has the browser clear its data.
#include "platform/try.h"
#include "platform/utf.h"
#include "window/environment_options.h"
#include "window/native_window.h"
#include "window/start_failure_text.h"
#include "window/window_callbacks.h"

namespace pelloquin {
namespace {

constexpr wchar_t kBrowserArguments[] = L"--no-first-run";
constexpr webview2::Color kPageBackground{255, 7, 7, 9};
constexpr char kRendererStoppedText[] = "Pelloquin's renderer stopped. Reopen the app to continue.";

}  // namespace

Error NativeWindow::loadRuntime(const std::wstring& userDataFolder) {
  browser_.userDataFolder = userDataFolder;
  auto* handler = new EnvironmentHandler(this);
  browser_.handlers.emplace_back(handler);
  auto options = com_ptr<webview2::ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(api_, kBrowserArguments));
  TRY(loader_.createEnvironment(userDataFolder, options.get(), handler->com()));
  return {};
}

HRESULT NativeWindow::environmentCompleted(HRESULT errorCode,
                                           webview2::ICoreWebView2Environment* environment) {
  if (closing_) return S_OK;
  if (SUCCEEDED(errorCode) && environment) {
    browser_.env = com_ptr<webview2::ICoreWebView2Environment>::retain(environment);
    auto* handler = new ControllerHandler(this);
    browser_.handlers.emplace_back(handler);
    HRESULT created = createController(handler->com());
    if (FAILED(created)) fail(rendererStartFailureText(created));
  } else {
    fail(loader_.startFailureText(errorCode));
  }
  return S_OK;
}

HRESULT NativeWindow::createController(
    webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  // Runtimes before ICoreWebView2Environment10 have no controller options,
  // and no way to clear browsing data either (that came later): their
  // browser keeps its history in the user data folder. A later runtime that
  // refuses InPrivate has its data cleared when the window closes.
  if (auto env10 = browser_.env.as<webview2::ICoreWebView2Environment10>()) {
    com_ptr<webview2::ICoreWebView2ControllerOptions> options;
    if (SUCCEEDED(env10->CreateCoreWebView2ControllerOptions(options.put())) && options &&
        SUCCEEDED(options->put_IsInPrivateModeEnabled(TRUE))) {
      browser_.inPrivate = true;
      return env10->CreateCoreWebView2ControllerWithOptions(hwnd_, options.get(), handler);
    }
  }
  browser_.inPrivate = false;
  return browser_.env->CreateCoreWebView2Controller(hwnd_, handler);
}

HRESULT NativeWindow::controllerFinished(HRESULT errorCode,
                                         webview2::ICoreWebView2Controller* created) {
  if (closing_) return S_OK;
  if (FAILED(errorCode) || !created) {
    fail(rendererStartFailureText(errorCode));
    return S_OK;
  }
  auto& controller = browser_.controller;
  controller = com_ptr<webview2::ICoreWebView2Controller>::retain(created);
  if (FAILED(controller->get_CoreWebView2(browser_.view.put())) || !browser_.view) {
    fail("Pelloquin couldn't attach its local dashboard to the window.");
    return S_OK;
  }
  // Older runtimes lack these; the page then shows on the runtime's default.
  if (auto controller2 = controller.as<webview2::ICoreWebView2Controller2>()) {
    controller2->put_DefaultBackgroundColor(kPageBackground);
  }
  if (auto controller4 = controller.as<webview2::ICoreWebView2Controller4>()) {
    controller4->put_AllowExternalDrop(FALSE);
  }
  if (!lockView()) {
    fail(
        "Pelloquin couldn't restrict the renderer to this app. Update Microsoft Edge WebView2 "
        "Runtime and try again.");
    return S_OK;
  }
  resize();
  if (!minimized_) controller->put_IsVisible(TRUE);
  const std::wstring address = widen(target_.toString());
  browser_.started = true;
  if (FAILED(browser_.view->Navigate(address.c_str())))
    fail("Pelloquin couldn't open its local dashboard.");
  return S_OK;
}

void NativeWindow::closeBrowser() {
  if (browser_.controller) {
    browser_.controller->Close();
    browser_.controller.reset();
  }
  browser_.view.reset();
  browser_.env.reset();
  for (CallbackRef& handler : browser_.handlers) handler.close();
  browser_.handlers.clear();
  browser_.started = false;
  browser_.reloading = false;
  browser_.unresponsive.stop();
}

HRESULT NativeWindow::processFailed(webview2::ICoreWebView2ProcessFailedEventArgs* args) {
  std::optional<std::int32_t> kind;
  webview2::ProcessFailedKind read{};
  if (args && SUCCEEDED(args->get_ProcessFailedKind(&read))) kind = static_cast<std::int32_t>(read);
  if (closing_ || browser_.replacing) return S_OK;
  switch (recoveryFor(kind)) {
    case Recovery::CarryOn:
      break;
    case Recovery::Reload:
      reload();
      break;
    case Recovery::ReplaceBrowser:
      // This very callback belongs to the browser that is replaced.
      browser_.replacing = true;
      api_.PostMessageW(hwnd_, kReplaceBrowserMessage, 0, 0);
      break;
    case Recovery::WatchUnresponsive:
      if (browser_.unresponsive.reported(clock_())) reload();
      break;
    case Recovery::GiveUp:
      fail(kRendererStoppedText);
      break;
  }
  return S_OK;
}

bool NativeWindow::spendRecovery() {
  if (browser_.recoveries.spend(clock_())) return true;
  fail(kRendererStoppedText);
  return false;
}

void NativeWindow::reload() {
  browser_.unresponsive.stop();
  browser_.reloading = false;
  if (!browser_.view || !spendRecovery()) return;
  if (FAILED(browser_.view->Reload())) {
    fail(kRendererStoppedText);
    return;
  }
  browser_.reloading = true;
}

bool NativeWindow::retryFailedReload(bool loaded) {
  // The runtime draws no error page, so a failed reload would leave the
  // window blank: it is made again until the budget runs out.
  if (!browser_.reloading) return false;
  browser_.reloading = false;
  if (loaded) return false;
  reload();
  return true;
}

void NativeWindow::replaceBrowser() {
  browser_.replacing = false;
  if (closing_ || !spendRecovery()) return;
  // The same window and data folder, a new environment and controller, and
  // the same dashboard address: the page holds nothing a new load loses.
  closeBrowser();
  lock_.painted = false;
  lock_.titled = false;
  api_.SetWindowTextW(hwnd_, kWindowTitle);
  api_.SetTimer(hwnd_, kWatchdogTimer, kWatchdogPeriodMs, nullptr);
  // The new start's own failure says what went wrong, as its first start's would.
  if (Error error = loadRuntime(browser_.userDataFolder)) fail(error.message());
}

bool NativeWindow::clearBeforeClosing() {
  if (browser_.clearing || browser_.inPrivate || !browser_.view) return false;
  auto view13 = browser_.view.as<webview2::ICoreWebView2_13>();
  com_ptr<webview2::ICoreWebView2Profile> profile;
  if (!view13 || FAILED(view13->get_Profile(profile.put())) || !profile) return false;
  auto profile2 = profile.as<webview2::ICoreWebView2Profile2>();
  if (!profile2) return false;
  auto* handler = new ClearedHandler(this);
  browser_.handlers.emplace_back(handler);
  if (FAILED(profile2->ClearBrowsingDataAll(handler->com()))) return false;
  // Gone from the screen at once; closed when the browser answers, or
  // after kClearingLimitMs if it never does.
  browser_.clearing = true;
  api_.ShowWindow(hwnd_, SW_HIDE);
  api_.SetTimer(hwnd_, kClearingTimer, kClearingLimitMs, nullptr);
  return true;
}

HRESULT NativeWindow::browsingDataCleared(HRESULT /*errorCode*/) {
  // Cleared or not, the window closes now.
  api_.PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  return S_OK;
}

}  // namespace pelloquin
