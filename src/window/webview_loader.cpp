#include "window/webview_loader.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "window/runtime_version.h"

namespace pelloquin {
namespace {

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";
constexpr wchar_t kStableChannel[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

using CoTaskMemFreeFn = void WINAPI(LPVOID);

void freeCoTaskString(LPWSTR text) {
  static auto* free = win32::systemFunction<CoTaskMemFreeFn>(L"ole32.dll", "CoTaskMemFree");
  if (text && free) free(text);
}

// A DLL loaded by full path, pinned so that it stays for the life of the
// process: runtime objects and threads may outlive any one window.
class PinnedModule {
 public:
  static Result<PinnedModule> load(const std::wstring& path, DWORD flags) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, flags);
    if (!module) {
      DWORD code = GetLastError();
      return Error::make("could not load " + narrow(path) + ": " + win32::systemMessage(code),
                         code);
    }
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, path.c_str(), &pinned);
    return PinnedModule(module);
  }
  PinnedModule(PinnedModule&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  PinnedModule(const PinnedModule&) = delete;
  PinnedModule& operator=(const PinnedModule&) = delete;
  ~PinnedModule() {
    if (module_) FreeLibrary(module_);
  }
  template <class Function>
  Function* find(const char* name) const {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  explicit PinnedModule(HMODULE module) : module_(module) {}
  HMODULE module_;
};

// A registry key opened for reading, closed when it goes.
class RegistryKey {
 public:
  using OpenFn = LSTATUS WINAPI(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  using QueryFn = LSTATUS WINAPI(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  using CloseFn = LSTATUS WINAPI(HKEY);

  static std::optional<RegistryKey> open(HKEY root, const std::wstring& path, REGSAM view) {
    static auto* openKey = win32::systemFunction<OpenFn>(L"advapi32.dll", "RegOpenKeyExW");
    HKEY key = nullptr;
    if (!openKey || openKey(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return RegistryKey(key);
  }
  RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    static auto* closeKey = win32::systemFunction<CloseFn>(L"advapi32.dll", "RegCloseKey");
    if (key_ && closeKey) closeKey(key_);
  }

  // A REG_SZ value, or empty when it is missing or of another type.
  std::wstring text(const wchar_t* name) const {
    static auto* query = win32::systemFunction<QueryFn>(L"advapi32.dll", "RegQueryValueExW");
    DWORD type = 0, bytes = 0;
    if (!query || query(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return {};
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD capacity = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
    if (query(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &capacity) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
      return {};
    }
    value.resize(capacity / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
  }

 private:
  explicit RegistryKey(HKEY key) : key_(key) {}
  HKEY key_;
};

std::wstring registryText(HKEY root, const std::wstring& path, const wchar_t* name,
                          REGSAM view = 0) {
  std::optional<RegistryKey> key = RegistryKey::open(root, path, view);
  return key ? key->text(name) : std::wstring();
}

std::wstring programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Microsoft's WebView2Loader.dll, shipped beside the program.
class BesideLoader final : public WebViewLoader {
 public:
  explicit BesideLoader(std::wstring path) {
    // The loader from this folder only; what it needs from its own folder
    // and the system directory.
    auto module =
        PinnedModule::load(path, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
      error_ = module.error();
      return;
    }
    module_.emplace(std::move(module).value());
    create_ = module_->find<webview2::CreateEnvironmentWithOptionsFn>(
        "CreateCoreWebView2EnvironmentWithOptions");
    version_ = module_->find<webview2::GetAvailableBrowserVersionFn>(
        "GetAvailableCoreWebView2BrowserVersionString");
    if (!create_)
      error_ = Error::make("WebView2Loader.dll lacks CreateCoreWebView2EnvironmentWithOptions");
  }

  Result<HRESULT> createEnvironment(
      const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    if (error_) return error_;
    return create_(nullptr, userDataFolder.c_str(), options, handler);
  }

  std::wstring availableVersion() override {
    if (!version_) return {};
    LPWSTR version = nullptr;
    HRESULT result = version_(nullptr, &version);
    std::wstring text = SUCCEEDED(result) && version ? version : L"";
    freeCoTaskString(version);
    return text;
  }

 private:
  std::optional<PinnedModule> module_;
  Error error_;
  webview2::CreateEnvironmentWithOptionsFn* create_ = nullptr;
  webview2::GetAvailableBrowserVersionFn* version_ = nullptr;
};

// Finds the installed Evergreen runtime the way the published loaders do and
// starts its embedded browser library directly.
class BuiltInLoader final : public WebViewLoader {
 public:
  using CreateInternalFn = HRESULT STDMETHODCALLTYPE(
      BOOL, int runtimeType, PCWSTR userDataFolder, IUnknown* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

  Result<HRESULT> createEnvironment(
      const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    if (!create_) {
      if (Error error = loadRuntime()) return error;
    }
    constexpr int kInstalledRuntime = 0;
    return create_(TRUE, kInstalledRuntime, userDataFolder.c_str(), options, handler);
  }

  // Documented detection: the runtime's version in its update client's key,
  // per machine or per user.
  std::wstring availableVersion() override {
    const std::wstring clients = std::wstring(L"Microsoft\\EdgeUpdate\\Clients\\") + kStableChannel;
    for (std::wstring version :
         {registryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\" + clients, L"pv"),
          registryText(HKEY_CURRENT_USER, L"Software\\" + clients, L"pv")}) {
      if (namesInstalledRuntime(narrow(version))) return version;
    }
    return {};
  }

 private:
  Error loadRuntime() {
    const std::wstring state =
        std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + kStableChannel;
    std::wstring folder = registryText(HKEY_LOCAL_MACHINE, state, L"EBWebView", KEY_WOW64_32KEY);
    if (folder.empty())
      folder = registryText(HKEY_CURRENT_USER, state, L"EBWebView", KEY_WOW64_32KEY);
    if (folder.empty())
      return Error::make("no installed Microsoft Edge WebView2 Runtime was found");
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();

    std::size_t slash = folder.find_last_of(L"\\/");
    std::string versionText =
        narrow(slash == std::wstring::npos ? folder : folder.substr(slash + 1));
    std::optional<RuntimeVersion> version = parseRuntimeVersion(versionText);
    if (!version || *version < kOldestStartableRuntime) {
      return Error::make("Microsoft Edge WebView2 Runtime " + versionText +
                         " is too old; 86.0.616.0 or later is needed");
    }
    // Its own dependencies come from its own folder.
    auto module = PinnedModule::load(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
                                     LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return module.error();
    module_.emplace(std::move(module).value());
    create_ = module_->find<CreateInternalFn>("CreateWebViewEnvironmentWithOptionsInternal");
    if (!create_)
      return Error::make(
          "EmbeddedBrowserWebView.dll lacks CreateWebViewEnvironmentWithOptionsInternal");
    return {};
  }

  std::optional<PinnedModule> module_;
  CreateInternalFn* create_ = nullptr;
};

std::unique_ptr<WebViewLoader> chooseLoader() {
  std::wstring folder = programFolder();
  if (!folder.empty()) {
    std::wstring beside = folder + L"\\" + kLoaderName;
    DWORD attributes = GetFileAttributesW(beside.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return std::make_unique<BesideLoader>(beside);
    }
  }
  return std::make_unique<BuiltInLoader>();
}

}  // namespace

WebViewLoader& processLoader() {
  static const std::unique_ptr<WebViewLoader> loader = chooseLoader();
  return *loader;
}

}  // namespace pelloquin
