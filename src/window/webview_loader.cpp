#include "window/webview_loader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/try.h"
#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_resource.h"
#include "platform/win32/windows_system.h"
#include "window/com_callback.h"
#include "window/com_ptr.h"
#include "window/runtime_search.h"
#include "window/start_failure_text.h"
#include "window/transient_start_failure.h"

namespace pelloquin {
namespace {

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
    std::optional<std::string> folder = textOf(system_.registryValue(
        rootOf(scope), win32::RegistryView::Wow64_32, narrow(key), "EBWebView"));
    if (!folder || folder->empty()) return std::nullopt;
    return folder;
  }

  std::optional<std::string> policy(RegistryScope scope, const char* policy,
                                    const std::string& valueName) const override {
    // Policies come as text or as a number.
    std::optional<RegistryValue> value = system_.registryValue(
        rootOf(scope), std::string("Software\\Policies\\Microsoft\\Edge\\WebView2\\") + policy,
        valueName);
    if (value && value->type == RegistryValueType::Number) return std::to_string(value->number);
    return textOf(value);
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
  // REG_SZ as it is, REG_EXPAND_SZ expanded against the environment, as
  // Microsoft's loader reads them; anything else is no text.
  std::optional<std::string> textOf(const std::optional<RegistryValue>& value) const {
    if (!value) return std::nullopt;
    if (value->type == RegistryValueType::Text) return value->text;
    if (value->type == RegistryValueType::ExpandableText)
      return system_.expandEnvironment(value->text);
    return std::nullopt;
  }
  static RegistryRoot rootOf(RegistryScope scope) {
    return scope == RegistryScope::Machine ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
  }

  win32::WindowsSystem system_;
};

// How group policies name this program: its application user model ID, set
// by the window before the browser starts, and its executable's file name.
AppIdentity thisApp() {
  AppIdentity app;
  using GetIdFn = HRESULT WINAPI(PWSTR*);
  static auto* getId =
      win32::systemFunction<GetIdFn>(L"shell32.dll", "GetCurrentProcessExplicitAppUserModelID");
  win32::CoTaskString id;
  if (getId && SUCCEEDED(getId(id.put())) && id) app.userModelId = narrow(id.get());
  const std::string path = win32::WindowsSystem().executablePath();
  std::size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) {
    app.executableName = path.substr(slash + 1);
    app.programFolder = path.substr(0, slash);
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
// overrides applied.
class BuiltInLoader final : public WebViewLoader {
 public:
  Result<HRESULT> createEnvironment(
      const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    RuntimeSearch search = searchRuntimes(SystemLookup(), thisApp());
    userDataFolder_ = search.userDataFolder ? widen(*search.userDataFolder) : userDataFolder;
    if (!create_) TRY(loadFirstUsable(search));
    if (search.browserArguments && options) appendArguments(*options, *search.browserArguments);
    auto start = com_ptr<RetryingStart>::adopt(
        new RetryingStart(create_, kind_, userDataFolder_, options, handler));
    HRESULT started = start->start();
    if (FAILED(started)) return Error::make(startFailureText(started), started);
    return started;
  }

  std::string startFailureText(HRESULT errorCode) const override {
    return pelloquin::startFailureText(errorCode, narrow(userDataFolder_));
  }

 private:
  // The overriding arguments go after the program's own, as Microsoft's
  // loader appends them.
  static void appendArguments(webview2::ICoreWebView2EnvironmentOptions& options,
                              const std::string& extra) {
    win32::CoTaskString own;
    std::wstring arguments;
    if (SUCCEEDED(options.get_AdditionalBrowserArguments(own.put())) && own && *own.get()) {
      arguments = std::wstring(own.get()) + L" ";
    }
    arguments += widen(extra);
    options.put_AdditionalBrowserArguments(arguments.c_str());
  }

  // The first candidate whose library loads and exports the entry point.
  Error loadFirstUsable(const RuntimeSearch& search) {
    if (search.candidates.empty()) return Error::make(noRuntimeText(search));
    Error first;
    for (const RuntimeCandidate& candidate : search.candidates) {
      // Its own dependencies come from its own folder and the system
      // directory, never from the program's.
      auto module = win32::SystemLibrary::loadPath(
          widen(candidate.library),
          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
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
      module_ = std::move(module).value();
      create_ = create;
      kind_ = candidate.kind;
      return {};
    }
    return Error::make(runtimeNotLoadedText(search, first.message()), first.systemCode());
  }

  win32::SystemLibrary module_;
  CreateInternalFn* create_ = nullptr;
  RuntimeKind kind_ = RuntimeKind::Installed;
  std::wstring userDataFolder_;
};

}  // namespace

WebViewLoader& processLoader() {
  static BuiltInLoader loader;
  return loader;
}

}  // namespace pelloquin
