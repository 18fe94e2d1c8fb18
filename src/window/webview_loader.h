#pragma once
// The WebView2 loader: the two entry points that start the runtime and tell
// whether one is installed. A WebView2Loader.dll beside the executable is
// used when there is one (loaded from that folder only); otherwise our
// built-in loader finds the installed runtime through the registry and
// starts it, so Pelloquin.exe needs nothing else beside it.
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

  // The installed runtime's version, empty when there is none or the
  // question itself fails.
  virtual std::wstring availableVersion() = 0;
};

// The loader for this process, chosen once and kept until the process ends
// (the runtime's code must stay loaded while any of its objects live).
WebViewLoader& processLoader();

}  // namespace pelloquin
