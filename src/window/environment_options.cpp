#include "window/environment_options.h"

#include <cwchar>

namespace pelloquin {

EnvironmentOptions::EnvironmentOptions(const WindowApi& api,
                                       std::wstring additionalBrowserArguments)
    : api_(api),
      arguments_(std::move(additionalBrowserArguments)),
      targetVersion_(kTargetCompatibleBrowserVersion) {}

namespace {

std::optional<std::wstring> copyIn(LPCWSTR value) {
  if (!value) return std::nullopt;
  return std::wstring(value);
}

}  // namespace

HRESULT EnvironmentOptions::copyOut(const std::optional<std::wstring>& value, LPWSTR* out) const {
  if (!out) return E_POINTER;
  if (!value) {
    *out = nullptr;
    return S_OK;
  }
  const std::wstring& text = *value;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(api_.CoTaskMemAlloc(bytes));
  if (!copy) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  *out = copy;
  return S_OK;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return copyOut(arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  arguments_ = copyIn(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return copyOut(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = copyIn(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return copyOut(targetVersion_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  targetVersion_ = copyIn(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (!allow) return E_POINTER;
  *allow = singleSignOn_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  singleSignOn_ = allow;
  return S_OK;
}

}  // namespace pelloquin
