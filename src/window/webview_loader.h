#pragma once
// The WebView2 loader, built in: it finds a runtime as runtime_search.h
// describes, with the documented overrides applied, and starts that
// runtime's embedded browser library directly. Nothing is ever loaded from
// the program's folder (a WebView2Loader.dll there is not used), so
// Pelloquin.exe needs nothing beside it. A start that completes with a
// transient failure is made once more (transient_start_failure.h).
#include <windows.h>

#include <string>

#include "platform/result.h"
#include "window/webview2.h"

namespace pelloquin {

class WebViewLoader {
 public:
  virtual ~WebViewLoader() = default;

  // Starts the runtime's environment with the user data folder and the
  // options' browser arguments, each as the overrides say. An error, whose
  // text is the one to show, when no runtime could be started; otherwise
  // S_OK, and the environment arrives through `handler`.
  virtual Result<HRESULT> createEnvironment(
      const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) = 0;

  // The text to show when the environment's creation completed with
  // `errorCode`.
  virtual std::string startFailureText(HRESULT errorCode) const = 0;
};

// The loader for this process, kept until the process ends (the runtime's
// code must stay loaded while any of its objects live).
WebViewLoader& processLoader();

}  // namespace pelloquin
