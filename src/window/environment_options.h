#pragma once
// Our environment options object: it carries the extra browser arguments to
// the runtime and sets no other option. It answers only IUnknown and the
// first options interface, so the runtime does without the later ones.
// As Microsoft's own options helper does, it names the SDK release it was
// written against as the target compatible browser version, and a string
// never set reads as null rather than empty.
#include <optional>
#include <string>

#include "window/com_callback.h"
#include "window/webview2.h"
#include "window/window_api.h"

namespace pelloquin {

// The runtime version that WebView2 SDK 1.0.1185.39 asks for: the release
// whose interfaces our declarations cover (its newest one that we call is
// ICoreWebView2Controller4).
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"100.0.1185.39";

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
  HRESULT copyOut(const std::optional<std::wstring>& text, LPWSTR* out) const;

  const WindowApi& api_;
  std::optional<std::wstring> arguments_;
  std::optional<std::wstring> language_;
  std::optional<std::wstring> targetVersion_;
  BOOL singleSignOn_ = FALSE;
};

}  // namespace pelloquin
