#pragma once
// Our environment options object: it carries the extra browser arguments to
// the runtime and sets no other option. It answers only IUnknown and the
// first options interface, so the runtime does without the later ones.
#include <string>

#include "window/com_callback.h"
#include "window/webview2.h"
#include "window/window_api.h"

namespace pelloquin {

class EnvironmentOptions final : public ComObject<webview2::ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions(const WindowApi& api, std::wstring additionalBrowserArguments);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  HRESULT copyOut(const std::wstring& text, LPWSTR* out) const;

  const WindowApi& api_;
  std::wstring arguments_;
  std::wstring language_;
  std::wstring targetVersion_;
  BOOL singleSignOn_ = FALSE;
};

}  // namespace pelloquin
