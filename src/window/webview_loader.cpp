#include "window/webview_loader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "window/com_callback.h"
#include "window/com_ptr.h"
#include "window/runtime_search.h"
#include "window/transient_start_failure.h"

namespace pelloquin {
namespace {

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

using CoTaskMemFreeFn = void WINAPI(LPVOID);

void freeCoTaskString(LPWSTR text) {
  static auto* free = win32::systemFunction<CoTaskMemFreeFn>(L"ole32.dll", "CoTaskMemFree");
  if (text && free) free(text);
}

// A DLL loaded by full path. Once pinned it stays for the life of the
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
    return PinnedModule(module);
  }
  void pin() const {
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(module_), &pinned);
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

  // A REG_SZ value as UTF-8, or a REG_DWORD as its decimal text; none when
  // missing or of another type. Policies come in either form.
  std::optional<std::string> textOrNumber(const wchar_t* name) const {
    static auto* query = win32::systemFunction<QueryFn>(L"advapi32.dll", "RegQueryValueExW");
    DWORD type = 0, number = 0, bytes = sizeof number;
    if (!query) return std::nullopt;
    LSTATUS status = query(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes);
    if (status == ERROR_SUCCESS && type == REG_DWORD) return std::to_string(number);
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || type != REG_SZ)
      return std::nullopt;
    return narrow(text(name));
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

std::wstring programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring programFolder() {
  std::wstring path = programPath();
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
    module->pin();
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

// What the runtime search reads, from this process and this machine.
class SystemLookup final : public RuntimeLookup {
 public:
  std::optional<std::string> environment(const char* name) const override {
    std::optional<std::string> value = environmentVariable(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  }

  std::optional<std::string> installFolder(RegistryScope scope,
                                           ReleaseChannel channel) const override {
    static constexpr const wchar_t* kChannelIds[] = {
        L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // WebView2 Runtime
        L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // Beta
        L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // Dev
        L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // Canary
    };
    const std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") +
                             kChannelIds[static_cast<int>(channel)];
    // The updater is a 32-bit program: its keys live in the 32-bit view.
    std::wstring folder = registryText(rootOf(scope), key, L"EBWebView", KEY_WOW64_32KEY);
    if (folder.empty()) return std::nullopt;
    return narrow(folder);
  }

  std::optional<std::string> policy(RegistryScope scope, const char* policy,
                                    const std::string& valueName) const override {
    std::optional<RegistryKey> key = RegistryKey::open(
        rootOf(scope), L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + widen(policy), 0);
    if (!key) return std::nullopt;
    return key->textOrNumber(widen(valueName).c_str());
  }

  bool fileExists(const std::string& path) const override {
    DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::optional<std::string> fileVersion(const std::string& path) const override {
    using SizeFn = DWORD WINAPI(LPCWSTR, LPDWORD);
    using InfoFn = BOOL WINAPI(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL WINAPI(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    static auto* size = win32::systemFunction<SizeFn>(L"version.dll", "GetFileVersionInfoSizeW");
    static auto* info = win32::systemFunction<InfoFn>(L"version.dll", "GetFileVersionInfoW");
    static auto* query = win32::systemFunction<QueryFn>(L"version.dll", "VerQueryValueW");
    if (!size || !info || !query) return std::nullopt;
    const std::wstring file = widen(path);
    DWORD ignored = 0;
    DWORD bytes = size(file.c_str(), &ignored);
    if (bytes == 0) return std::nullopt;
    std::vector<unsigned char> block(bytes);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!info(file.c_str(), 0, bytes, block.data()) ||
        !query(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      return std::nullopt;
    }
    return std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwProductVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwProductVersionLS));
  }

 private:
  static HKEY rootOf(RegistryScope scope) {
    return scope == RegistryScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  }
};

// How group policies name this program: its application user model ID, set
// by the window before the browser starts, and its executable's file name.
AppIdentity thisApp() {
  AppIdentity app;
  using GetIdFn = HRESULT WINAPI(PWSTR*);
  static auto* getId =
      win32::systemFunction<GetIdFn>(L"shell32.dll", "GetCurrentProcessExplicitAppUserModelID");
  PWSTR id = nullptr;
  if (getId && SUCCEEDED(getId(&id)) && id) app.userModelId = narrow(id);
  freeCoTaskString(id);
  std::wstring path = programPath();
  std::size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) {
    app.executableName = narrow(path.substr(slash + 1));
    app.programFolder = narrow(path.substr(0, slash));
  }
  return app;
}

using CreateInternalFn = HRESULT STDMETHODCALLTYPE(
    BOOL, int runtimeType, PCWSTR userDataFolder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Stands between the runtime and the window's completion handler: a start
// that fails in a way known to pass is made once more before the window
// hears of it.
class RetryingStart final
    : public ComObject<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  RetryingStart(CreateInternalFn* create, RuntimeKind kind, std::wstring userDataFolder,
                webview2::ICoreWebView2EnvironmentOptions* options,
                webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
      : create_(create),
        kind_(kind),
        userDataFolder_(std::move(userDataFolder)),
        options_(com_ptr<webview2::ICoreWebView2EnvironmentOptions>::retain(options)),
        handler_(
            com_ptr<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(
                handler)) {}

  HRESULT start() {
    return create_(TRUE, static_cast<int>(kind_), userDataFolder_.c_str(), options_.get(), this);
  }

  HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                   webview2::ICoreWebView2Environment* environment) override {
    if (FAILED(errorCode) && retries_ > 0 &&
        isTransientStartFailure(static_cast<std::uint32_t>(errorCode))) {
      --retries_;
      if (SUCCEEDED(start())) return S_OK;
    }
    return handler_->Invoke(errorCode, environment);
  }

 private:
  CreateInternalFn* create_;
  RuntimeKind kind_;
  std::wstring userDataFolder_;
  com_ptr<webview2::ICoreWebView2EnvironmentOptions> options_;
  com_ptr<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler_;
  int retries_ = 1;
};

// Finds a runtime the way Microsoft's loader does (see runtime_search.h) and
// starts its embedded browser library directly, with the documented
// environment-variable overrides applied.
class BuiltInLoader final : public WebViewLoader {
 public:
  Result<HRESULT> createEnvironment(
      const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    RuntimeSearch search = searchRuntimes(SystemLookup(), thisApp());
    if (!create_) {
      if (Error error = loadFirstUsable(search)) return error;
    }
    if (search.browserArguments && options) {
      options->put_AdditionalBrowserArguments(widen(*search.browserArguments).c_str());
    }
    auto start = com_ptr<RetryingStart>::adopt(new RetryingStart(
        create_, kind_, search.userDataFolder ? widen(*search.userDataFolder) : userDataFolder,
        options, handler));
    return start->start();
  }

  // The version of the runtime that would be tried first, as the search
  // finds it: the same candidates that createEnvironment tries.
  std::wstring availableVersion() override {
    RuntimeSearch search = searchRuntimes(SystemLookup(), thisApp());
    return search.candidates.empty() ? std::wstring() : widen(search.candidates.front().version);
  }

 private:
  // The first candidate whose library loads and exports the entry point.
  Error loadFirstUsable(const RuntimeSearch& search) {
    Error first;
    for (const RuntimeCandidate& candidate : search.candidates) {
      // Its own dependencies come from its own folder.
      auto module = PinnedModule::load(widen(candidate.library), LOAD_WITH_ALTERED_SEARCH_PATH);
      if (!module) {
        if (!first) first = module.error();
        continue;
      }
      auto* create = module->find<CreateInternalFn>("CreateWebViewEnvironmentWithOptionsInternal");
      if (!create) {
        if (!first)
          first =
              Error::make(candidate.library + " lacks CreateWebViewEnvironmentWithOptionsInternal");
        continue;
      }
      module->pin();
      module_.emplace(std::move(module).value());
      create_ = create;
      kind_ = candidate.kind;
      return {};
    }
    return first ? first : Error::make("no usable Microsoft Edge WebView2 Runtime was found");
  }

  std::optional<PinnedModule> module_;
  CreateInternalFn* create_ = nullptr;
  RuntimeKind kind_ = RuntimeKind::Installed;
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
