#pragma once
// The WebView2 loader: the two entry points that start the runtime and tell
// whether one is installed. A WebView2Loader.dll beside the executable is
// used when there is one (loaded from that folder only); otherwise our
// built-in loader does what Microsoft's does, so Pelloquin.exe needs nothing
// else beside it: it searches the fixed-version folder or the registered
// runtimes as runtime_search.h describes, applies the WEBVIEW2_USER_DATA_FOLDER
// and WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS overrides, and starts the
// environment once more when its creation completes with a transient failure
// (transient_start_failure.h).
#include <windows.h>

#include <string>

#include "platform/result.h"
#include "window/webview2.h"

namespace pelloquin {

class WebViewLoader {
 public:
  virtual ~WebViewLoader() = default;

  // An error when the loader itself could not load or run; otherwise the
  // HRESULT of CreateCoreWebView2EnvironmentWithOptions, called with no
  // browser folder.
  virtual Result<HRESULT> createEnvironment(
      const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) = 0;

  // The version of the runtime that createEnvironment would start first,
  // empty when there is none or the question itself fails.
  virtual std::wstring availableVersion() = 0;
};

// The loader for this process, chosen once and kept until the process ends
// (the runtime's code must stay loaded while any of its objects live).
WebViewLoader& processLoader();

}  // namespace pelloquin
