// The embedded browser host: starts the WebView2 environment with our user
// data folder, takes the environment and then the controller from their
// completion callbacks, and points the locked browser at the dashboard.
#include "platform/utf.h"
#include "window/environment_options.h"
#include "window/hresult_text.h"
#include "window/native_window.h"
#include "window/window_callbacks.h"

namespace pelloquin {
namespace {

constexpr wchar_t kBrowserArguments[] = L"--no-first-run";
constexpr webview2::Color kPageBackground{255, 7, 7, 9};

std::string rendererText(HRESULT result) {
  return "Microsoft Edge WebView2 Runtime could not start the renderer (" + hresultText(result) +
         ").";
}

}  // namespace

Error NativeWindow::loadRuntime(const std::wstring& userDataFolder) {
  auto* handler = new EnvironmentHandler(this);
  handlers.emplace_back(handler);
  auto options = com_ptr<webview2::ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(api_, kBrowserArguments));
  Result<HRESULT> started =
      loader_.createEnvironment(userDataFolder, options.get(), handler->com());
  if (!started) return started.error();
  return {};
}

HRESULT NativeWindow::environmentCompleted(HRESULT errorCode,
                                           webview2::ICoreWebView2Environment* environment) {
  if (closing) return S_OK;
  if (SUCCEEDED(errorCode) && environment) {
    env = com_ptr<webview2::ICoreWebView2Environment>::retain(environment);
    auto* handler = new ControllerHandler(this);
    handlers.emplace_back(handler);
    HRESULT created = env->CreateCoreWebView2Controller(hwnd, handler->com());
    if (FAILED(created)) fail(rendererText(created));
  } else {
    fail(loader_.startFailureText(errorCode));
  }
  return S_OK;
}

HRESULT NativeWindow::controllerFinished(HRESULT errorCode,
                                         webview2::ICoreWebView2Controller* created) {
  if (closing) return S_OK;
  if (FAILED(errorCode) || !created) {
    fail(rendererText(errorCode));
    return S_OK;
  }
  controller = com_ptr<webview2::ICoreWebView2Controller>::retain(created);
  if (FAILED(controller->get_CoreWebView2(view.put())) || !view) {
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
  if (!minimized) controller->put_IsVisible(TRUE);
  const std::wstring address = widen(target.toString());
  started = true;
  if (FAILED(view->Navigate(address.c_str()))) fail("Pelloquin couldn't open its local dashboard.");
  return S_OK;
}

}  // namespace pelloquin
