// A test double of the WebView2 runtime, built as the EmbeddedBrowserWebView.dll
// of a runtime folder: the window's built-in loader finds it the documented
// way, as a fixed-version runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
// or as a runtime registered in the test prefix's registry, and calls its
// CreateWebViewEnvironmentWithOptionsInternal.
//
// It implements the environment, controller, view and settings objects,
// records where it was loaded from and what the options say, writes every
// call the window makes to the file named by
// PELLOQUIN_DOUBLE_RECORD (one line each), and plays a scenario given in
// environment variables:
//   PELLOQUIN_DOUBLE_FAIL     the one step that fails (see failsAt below)
//   PELLOQUIN_DOUBLE_WITHOUT  interfaces left out: controller2, controller4,
//     settings3, environment10 (no controller options), view13 (no profile
//     that clears browsing data)
//   PELLOQUIN_DOUBLE_START_CODES the completion codes of the environment's
//     starts in turn, in hex separated by ","; a start past the list succeeds,
//     and one whose code starts with "!" returns that code at once instead
//   PELLOQUIN_DOUBLE_CLOCK    set: a completed navigation also records the time
//   PELLOQUIN_DOUBLE_BEFORE_ENVIRONMENT, _BEFORE_CONTROLLER, _EVENTS
//     steps run before the environment or the controller is delivered, or
//     after the navigation was issued (EVENTS: parts separated by "|" are
//     played by the first, second... navigation of the process). Steps are separated by ";" and
//     each runs on its own turn of the message loop; "+" joins actions that run in the same turn.
//     Actions: start:URI, frame:URI, start-without-uri, popup, permission:KIND,
//     completed:ok|fail|error, failed:KIND|none|unreadable (a ProcessFailed event of that kind;
//     after kind 0 the window's next start of the environment gets a new one, as from a new
//     browser), close, minimize, restore, measure (the window's outer rectangle), shrink, dpi (a
//     WM_DPICHANGED with a suggested rectangle), timer:ID, wait:MS, title:TEXT (the document's
//     title becomes TEXT, which may be empty, and the view says so), title-missing and
//     title-unreadable (the title comes as no string, or cannot be read), caption (records the
//     window's title), clock:MS (the clock that window_host gives the window reads MS).
#include <unknwn.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "window/webview2.h"

using namespace pelloquin::webview2;

namespace {

std::string utf8(const wchar_t* text) {
  if (!text) return "(null)";
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// Read as UTF-16 and handed on as UTF-8, so scenarios may hold any text.
std::string env(const char* name) {
  std::wstring wideName(name, name + std::strlen(name));
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return "";
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
  return utf8(value.c_str());
}

std::wstring wide(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

void record(const std::string& line) {
  static const std::string path = env("PELLOQUIN_DOUBLE_RECORD");
  if (path.empty()) return;
  FILE* file = _wfopen(wide(path).c_str(), L"ab");
  if (!file) return;
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

bool failsAt(const std::string& step) { return env("PELLOQUIN_DOUBLE_FAIL") == step; }
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool without(const std::string& part) {
  std::vector<std::string> parts = split(env("PELLOQUIN_DOUBLE_WITHOUT"), ',');
  return std::find(parts.begin(), parts.end(), part) != parts.end();
}

LPWSTR coTaskCopy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) wcscpy(copy, text.c_str());
  return copy;
}

// Runs work on later turns of the window thread's message loop, in order,
// through a message-only window of ours.
class Later {
 public:
  static void post(std::function<void()> work, UINT delayMs = 0) {
    HWND sink = window();
    auto* job = new std::function<void()>(std::move(work));
    if (delayMs == 0) {
      PostMessageW(sink, WM_APP + 7, 0, reinterpret_cast<LPARAM>(job));
    } else {
      static UINT_PTR next = 100;
      UINT_PTR id = ++next;
      timers()[id] = job;
      SetTimer(sink, id, delayMs, nullptr);
    }
  }

 private:
  static std::map<UINT_PTR, std::function<void()>*>& timers() {
    static std::map<UINT_PTR, std::function<void()>*> pending;
    return pending;
  }
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP + 7) {
      auto* job = reinterpret_cast<std::function<void()>*>(lParam);
      (*job)();
      delete job;
      return 0;
    }
    if (message == WM_TIMER) {
      KillTimer(hwnd, wParam);
      auto it = timers().find(wParam);
      if (it != timers().end()) {
        auto* job = it->second;
        timers().erase(it);
        (*job)();
        delete job;
      }
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  static HWND window() {
    static HWND sink = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"PelloquinRuntimeDouble";
      RegisterClassW(&wc);
      return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
    }();
    return sink;
  }
};

// Reference counting shared by every object of the double; the object
// records its own end, so the test sees that the window released it.
template <class... Interfaces>
class Object : public Interfaces... {
 public:
  explicit Object(std::string name) : name_(std::move(name)) {}
  virtual ~Object() = default;
  ULONG add() { return ++refs_; }
  ULONG drop() {
    ULONG left = --refs_;
    if (left == 0) {
      if (!name_.empty()) record(name_ + " released");
      delete this;
    }
    return left;
  }
  ULONG refs() const { return refs_; }

 private:
  std::string name_;
  ULONG refs_ = 1;
};

#define DOUBLE_IUNKNOWN                                       \
  ULONG STDMETHODCALLTYPE AddRef() override { return add(); } \
  ULONG STDMETHODCALLTYPE Release() override { return drop(); }
// Used as "SLOT(n);": the trailing declaration takes the semicolon.
#define SLOT(n)                                                      \
  HRESULT STDMETHODCALLTYPE slot##n() override { return E_NOTIMPL; } \
  static_assert(true)

template <class Interface>
class Args : public Object<Interface> {
 public:
  Args() : Object<Interface>("") {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::kIid)) {
      *out = static_cast<Interface*>(this);
      this->add();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->add(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->drop(); }
};

class StartingArgs final : public Args<ICoreWebView2NavigationStartingEventArgs> {
 public:
  StartingArgs(std::wstring uri, bool uriFails) : uri_(std::move(uri)), uriFails_(uriFails) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (uriFails_) return E_FAIL;
    *uri = coTaskCopy(uri_);
    return S_OK;
  }
  SLOT(4);
  SLOT(5);
  SLOT(6);
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  BOOL cancel_ = FALSE;

 private:
  std::wstring uri_;
  bool uriFails_;
};

class PopupArgs final : public Args<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = coTaskCopy(L"https://example.com/");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    newWindow_ = window != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    *window = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  BOOL handled_ = FALSE;
  bool newWindow_ = false;
};

class PermissionArgs final : public Args<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  explicit PermissionArgs(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = coTaskCopy(L"http://127.0.0.1/");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) override {
    *kind = static_cast<PermissionKind>(kind_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* initiated) override {
    *initiated = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(PermissionState state) override {
    state_ = state;
    return S_OK;
  }
  PermissionState state_ = PermissionState::Default;

 private:
  int kind_;
};

class CompletedArgs final : public Args<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  explicit CompletedArgs(std::string outcome) : outcome_(std::move(outcome)) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    if (outcome_ == "error") return E_FAIL;
    *success = outcome_ == "ok";
    return S_OK;
  }

 private:
  std::string outcome_;
};

class FailedArgs final : public Args<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FailedArgs(int kind, bool unreadable) : kind_(kind), unreadable_(unreadable) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
    if (unreadable_) return E_FAIL;
    *kind = static_cast<ProcessFailedKind>(kind_);
    return S_OK;
  }

 private:
  int kind_;
  bool unreadable_;
};

class Settings final : public Object<ICoreWebView2Settings3> {
 public:
  Settings() : Object("settings") {}
  DOUBLE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2Settings::kIid) ||
        IsEqualIID(iid, ICoreWebView2Settings2::kIid) ||
        (IsEqualIID(iid, ICoreWebView2Settings3::kIid) && !without("settings3"))) {
      *out = static_cast<ICoreWebView2Settings3*>(this);
      add();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT put(const char* name, BOOL value) {
    ++puts_;
    if (failsAt("setting-" + std::to_string(puts_))) {
      record(std::string("setting ") + name + " refused");
      return E_FAIL;
    }
    record(std::string("setting ") + name + " " + std::to_string(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override {
    return put("IsScriptEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override {
    return put("IsWebMessageEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override {
    return put("AreDefaultScriptDialogsEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    return put("IsStatusBarEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    return put("AreDevToolsEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return put("AreDefaultContextMenusEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override {
    return put("AreHostObjectsAllowed", v);
  }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override {
    return put("IsZoomControlEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL v) override {
    return put("IsBuiltInErrorPageEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* v) override {
    *v = coTaskCopy(L"double");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override {
    record("setting UserAgent");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* v) override {
    *v = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) override {
    record("setting AreBrowserAcceleratorKeysEnabled " + std::to_string(v));
    return S_OK;
  }

 private:
  int puts_ = 0;
};

// Clears on a later turn, or never ("clear-never" in PELLOQUIN_DOUBLE_FAIL).
class Profile final : public Object<ICoreWebView2Profile2> {
 public:
  Profile() : Object("") {}
  DOUBLE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2Profile::kIid) ||
        IsEqualIID(iid, ICoreWebView2Profile2::kIid)) {
      *out = static_cast<ICoreWebView2Profile2*>(this);
      add();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  SLOT(3);
  SLOT(4);
  SLOT(5);
  SLOT(6);
  SLOT(7);
  SLOT(8);
  SLOT(9);
  SLOT(10);
  SLOT(11);
  HRESULT STDMETHODCALLTYPE
  ClearBrowsingDataAll(ICoreWebView2ClearBrowsingDataCompletedHandler* handler) override {
    record("clear browsing data: all");
    if (failsAt("clear-never")) return S_OK;
    handler->AddRef();
    Later::post([handler] {
      record("browsing data cleared");
      handler->Invoke(S_OK);
      handler->Release();
    });
    return S_OK;
  }
};

class View;
View* currentView = nullptr;

// Offers ICoreWebView2_13 (its profile clears browsing data) unless
// "view13" is in PELLOQUIN_DOUBLE_WITHOUT.
class View final : public Object<ICoreWebView2_13> {
 public:
  View() : Object("view") { currentView = this; }
  ~View() override {
    for (IUnknown* handler : handlers_) handler->Release();
    if (settings_) settings_->Release();
    if (currentView == this) currentView = nullptr;
  }
  DOUBLE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2::kIid) ||
        (IsEqualIID(iid, ICoreWebView2_13::kIid) && !without("view13"))) {
      *out = static_cast<ICoreWebView2_13*>(this);
      add();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (failsAt("settings")) return E_FAIL;
    if (!settings_) settings_ = new Settings();
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
  }
  SLOT(4);
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record("navigate " + utf8(uri));
    if (failsAt("navigate")) return E_INVALIDARG;
    // The n-th navigation of the process plays the n-th part of the script.
    static std::size_t navigations = 0;
    std::vector<std::string> parts = split(env("PELLOQUIN_DOUBLE_EVENTS"), '|');
    if (navigations < parts.size()) runSteps(parts[navigations], [] {});
    ++navigations;
    return S_OK;
  }
  SLOT(6);
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) override {
    return registerEvent("NavigationStarting", handler, token, &starting_);
  }
  SLOT(8);
  SLOT(9);
  SLOT(10);
  SLOT(11);
  SLOT(12);
  SLOT(13);
  SLOT(14);
  HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                          EventRegistrationToken* token) override {
    return registerEvent("NavigationCompleted", handler, token, &completed_);
  }
  SLOT(16);
  HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                              EventRegistrationToken* token) override {
    return registerEvent("FrameNavigationStarting", handler, token, &frameStarting_);
  }
  SLOT(18);
  SLOT(19);
  SLOT(20);
  SLOT(21);
  SLOT(22);
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) override {
    return registerEvent("PermissionRequested", handler, token, &permission_);
  }
  SLOT(24);
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return registerEvent("ProcessFailed", handler, token, &failed_);
  }
  SLOT(26);
  SLOT(27);
  SLOT(28);
  SLOT(29);
  SLOT(30);
  HRESULT STDMETHODCALLTYPE Reload() override {
    record("reload");
    return failsAt("reload") ? E_FAIL : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    record("web message " + utf8(json));
    return S_OK;
  }
  SLOT(33);
  SLOT(34);
  SLOT(35);
  SLOT(36);
  SLOT(37);
  SLOT(38);
  SLOT(39);
  SLOT(40);
  SLOT(41);
  SLOT(42);
  SLOT(43);
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return registerEvent("NewWindowRequested", handler, token, &popup_);
  }
  SLOT(45);
  HRESULT STDMETHODCALLTYPE
  add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                           EventRegistrationToken* token) override {
    return registerEvent("DocumentTitleChanged", handler, token, &titleChanged_);
  }
  SLOT(47);
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    if (title_ == Title::Unreadable) return E_FAIL;
    *title = title_ == Title::Missing ? nullptr : coTaskCopy(titleText_);
    return S_OK;
  }
  SLOT(49);
  SLOT(50);
  SLOT(51);
  SLOT(52);
  SLOT(53);
  SLOT(54);
  SLOT(55);
  SLOT(56);
  SLOT(57);
  SLOT(58);
  SLOT(59);
  SLOT(60);
  SLOT(61);
  SLOT(62);
  SLOT(63);
  SLOT(64);
  SLOT(65);
  SLOT(66);
  SLOT(67);
  SLOT(68);
  SLOT(69);
  SLOT(70);
  SLOT(71);
  SLOT(72);
  SLOT(73);
  SLOT(74);
  SLOT(75);
  SLOT(76);
  SLOT(77);
  SLOT(78);
  SLOT(79);
  SLOT(80);
  SLOT(81);
  SLOT(82);
  SLOT(83);
  SLOT(84);
  SLOT(85);
  SLOT(86);
  SLOT(87);
  SLOT(88);
  SLOT(89);
  SLOT(90);
  SLOT(91);
  SLOT(92);
  SLOT(93);
  SLOT(94);
  SLOT(95);
  SLOT(96);
  SLOT(97);
  SLOT(98);
  SLOT(99);
  SLOT(100);
  SLOT(101);
  SLOT(102);
  SLOT(103);
  SLOT(104);
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override {
    *profile = new Profile();
    return S_OK;
  }

  // The actions of a scenario step that involve the view's events.
  void fire(const std::string& action);
  void detach() { closed_ = true; }
  static void runSteps(const std::string& script, std::function<void()> then);

 private:
  template <class Handler>
  HRESULT registerEvent(const char* name, Handler* handler, EventRegistrationToken* token,
                        Handler** slot) {
    ++registrations_;
    if (failsAt("event-" + std::to_string(registrations_))) {
      record(std::string("add ") + name + " refused");
      return E_FAIL;
    }
    record(std::string("add ") + name);
    handler->AddRef();
    handlers_.push_back(handler);
    *slot = handler;
    token->value = registrations_;
    return S_OK;
  }

  Settings* settings_ = nullptr;
  std::vector<IUnknown*> handlers_;
  int registrations_ = 0;
  bool closed_ = false;
  ICoreWebView2NavigationStartingEventHandler* starting_ = nullptr;
  ICoreWebView2NavigationStartingEventHandler* frameStarting_ = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* completed_ = nullptr;
  ICoreWebView2PermissionRequestedEventHandler* permission_ = nullptr;
  ICoreWebView2ProcessFailedEventHandler* failed_ = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* popup_ = nullptr;
  ICoreWebView2DocumentTitleChangedEventHandler* titleChanged_ = nullptr;
  enum class Title { Given, Missing, Unreadable } title_ = Title::Given;
  std::wstring titleText_ = L"about:blank";
};

HWND windowOfThisThread() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (wcscmp(name, L"Pelloquin.NativeWindow.v1") != 0) return TRUE;
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string rect(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

// Runs one action that needs no view (window actions), or hands it to the view.
void runAction(const std::string& action) {
  HWND window = windowOfThisThread();
  if (action == "close") {
    record("step close");
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (action == "minimize" || action == "restore") {
    record("step " + action);
    ShowWindow(window, action == "minimize" ? SW_MINIMIZE : SW_RESTORE);
    RECT client{};
    GetClientRect(window, &client);
    record("client " + rect(client));
  } else if (action == "shrink") {
    // Asks for a window far below the smallest tracking size.
    SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT outer{};
    GetWindowRect(window, &outer);
    record("shrunk to " + std::to_string(outer.right - outer.left) + " " +
           std::to_string(outer.bottom - outer.top));
  } else if (action == "dpi") {
    // The system moving the window to a 144 DPI monitor, with its suggestion.
    RECT suggested{100, 50, 1495, 1070};
    record("step dpi");
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    record("moved to " + rect(outer));
    record("client " + rect(client));
  } else if (action.rfind("timer:", 0) == 0) {
    record("step " + action);
    PostMessageW(window, WM_TIMER, static_cast<WPARAM>(std::atoi(action.c_str() + 6)), 0);
  } else if (action.rfind("clock:", 0) == 0) {
    using SetClock = void(std::uint64_t);
    auto* set = reinterpret_cast<SetClock*>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(nullptr), "pelloquinSetTestClock")));
    record(set ? "step " + action : "step " + action + " without a clock");
    if (set) set(std::strtoull(action.c_str() + 6, nullptr, 10));
  } else if (action == "caption") {
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    record(std::string("caption ") + utf8(caption));
  } else if (action == "measure") {
    RECT outer{};
    GetWindowRect(window, &outer);
    record("window " + std::to_string(outer.left) + " " + std::to_string(outer.top) + " " +
           std::to_string(outer.right - outer.left) + " " +
           std::to_string(outer.bottom - outer.top));
  } else if (currentView) {
    currentView->fire(action);
  } else {
    record("step " + action + " without a view");
  }
}

void View::runSteps(const std::string& script, std::function<void()> then) {
  std::vector<std::string> steps = split(script, ';');
  // Each step on its own turn, then `then` on the turn after the last.
  struct Runner {
    static void run(std::vector<std::string> steps, std::size_t at, std::function<void()> then) {
      if (at == steps.size()) {
        Later::post(then);
        return;
      }
      const std::string& step = steps[at];
      if (step.rfind("wait:", 0) == 0) {
        UINT ms = static_cast<UINT>(std::atoi(step.c_str() + 5));
        Later::post([steps, at, then] { run(steps, at + 1, then); }, ms);
        return;
      }
      Later::post([steps, at, then] {
        for (const std::string& action : split(steps[at], '+')) runAction(action);
        run(steps, at + 1, then);
      });
    }
  };
  Runner::run(steps, 0, std::move(then));
}

void View::fire(const std::string& action) {
  if (closed_) {
    record("step " + action + " after close");
    return;
  }
  std::size_t colon = action.find(':');
  std::string kind = action.substr(0, colon);
  std::string value = colon == std::string::npos ? "" : action.substr(colon + 1);
  if (kind == "start" || kind == "frame" || kind == "start-without-uri") {
    auto* args = new StartingArgs(wide(value), kind == "start-without-uri");
    ICoreWebView2NavigationStartingEventHandler* handler =
        kind == "frame" ? frameStarting_ : starting_;
    HRESULT result = handler ? handler->Invoke(this, args) : E_POINTER;
    record(kind + " " + value + " -> " + (args->cancel_ ? "cancelled" : "allowed") +
           (SUCCEEDED(result) ? "" : " (failed)"));
    args->Release();
  } else if (kind == "popup") {
    auto* args = new PopupArgs();
    if (popup_) popup_->Invoke(this, args);
    record(std::string("popup -> ") + (args->handled_ ? "handled" : "not handled") +
           (args->newWindow_ ? " with a new window" : ""));
    args->Release();
  } else if (kind == "permission") {
    auto* args = new PermissionArgs(std::atoi(value.c_str()));
    if (permission_) permission_->Invoke(this, args);
    record("permission " + value + " -> state " + std::to_string(static_cast<int>(args->state_)));
    args->Release();
  } else if (kind == "completed") {
    auto* args = new CompletedArgs(value);
    record("completed " + value);
    if (!env("PELLOQUIN_DOUBLE_CLOCK").empty()) {
      FILETIME now{};
      GetSystemTimePreciseAsFileTime(&now);
      record("clock " + std::to_string((static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
                                       now.dwLowDateTime));
    }
    if (completed_) completed_->Invoke(this, args);
    args->Release();
  } else if (kind == "title" || kind == "title-missing" || kind == "title-unreadable") {
    title_ = kind == "title"           ? Title::Given
             : kind == "title-missing" ? Title::Missing
                                       : Title::Unreadable;
    titleText_ = wide(value);
    record(action);
    if (titleChanged_) titleChanged_->Invoke(this, nullptr);
  } else if (kind == "failed") {
    record("failed " + value);
    if (value == "none") {
      if (failed_) failed_->Invoke(this, nullptr);
    } else {
      auto* args = new FailedArgs(std::atoi(value.c_str()), value == "unreadable");
      if (failed_) failed_->Invoke(this, args);
      args->Release();
    }
  } else {
    record("unknown step " + action);
  }
}

class Controller final : public Object<ICoreWebView2Controller4> {
 public:
  Controller() : Object("controller"), view_(new View()) {}
  ~Controller() override {
    if (view_) view_->Release();
  }
  DOUBLE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    bool offered = IsEqualIID(iid, IID_IUnknown) ||
                   IsEqualIID(iid, ICoreWebView2Controller::kIid) ||
                   (IsEqualIID(iid, ICoreWebView2Controller2::kIid) && !without("controller2")) ||
                   (IsEqualIID(iid, ICoreWebView2Controller3::kIid) && !without("controller4")) ||
                   (IsEqualIID(iid, ICoreWebView2Controller4::kIid) && !without("controller4"));
    if (!offered) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<ICoreWebView2Controller4*>(this);
    add();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    *visible = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    visible_ = visible;
    record("visible " + std::to_string(visible));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    bounds_ = bounds;
    record("bounds " + rect(bounds));
    return S_OK;
  }
  SLOT(7);
  SLOT(8);
  SLOT(9);
  SLOT(10);
  SLOT(11);
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) override {
    record("focus " + std::to_string(static_cast<int>(reason)));
    return S_OK;
  }
  SLOT(13);
  SLOT(14);
  SLOT(15);
  SLOT(16);
  SLOT(17);
  SLOT(18);
  SLOT(19);
  SLOT(20);
  SLOT(21);
  SLOT(22);
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    record("controller close");
    if (view_) view_->detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (failsAt("view")) return E_FAIL;
    if (failsAt("view-null")) {
      *view = nullptr;
      return S_OK;
    }
    view_->AddRef();
    *view = view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* color) override {
    *color = {255, 255, 255, 255};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color c) override {
    record("background " + std::to_string(c.a) + " " + std::to_string(c.r) + " " +
           std::to_string(c.g) + " " + std::to_string(c.b));
    return S_OK;
  }
  SLOT(28);
  SLOT(29);
  SLOT(30);
  SLOT(31);
  SLOT(32);
  SLOT(33);
  SLOT(34);
  SLOT(35);
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override {
    *allow = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    record("external drop " + std::to_string(allow));
    return S_OK;
  }

 private:
  View* view_;
  BOOL visible_ = FALSE;
  RECT bounds_{};
};

class ControllerOptions final : public Object<ICoreWebView2ControllerOptions> {
 public:
  ControllerOptions() : Object("") {}
  DOUBLE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2ControllerOptions::kIid)) {
      *out = static_cast<ICoreWebView2ControllerOptions*>(this);
      add();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override {
    *value = coTaskCopy(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override {
    *value = inPrivate_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    if (failsAt("in-private")) return E_FAIL;
    inPrivate_ = value;
    return S_OK;
  }
  BOOL inPrivate_ = FALSE;
};

// Offers ICoreWebView2Environment10 (controller options) unless told to
// play an older runtime ("environment10" in PELLOQUIN_DOUBLE_WITHOUT).
class Environment final : public Object<ICoreWebView2Environment10> {
 public:
  Environment() : Object("environment") {}
  DOUBLE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2Environment::kIid) ||
        (IsEqualIID(iid, ICoreWebView2Environment10::kIid) && !without("environment10"))) {
      *out = static_cast<ICoreWebView2Environment10*>(this);
      add();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    record("controller options: none");
    return createController(parent, handler);
  }
  SLOT(4);
  SLOT(5);
  SLOT(6);
  SLOT(7);
  SLOT(8);
  SLOT(9);
  SLOT(10);
  SLOT(11);
  SLOT(12);
  SLOT(13);
  SLOT(14);
  SLOT(15);
  SLOT(16);
  SLOT(17);
  SLOT(18);
  SLOT(19);
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    *options = new ControllerOptions();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    BOOL inPrivate = FALSE;
    if (options) options->get_IsInPrivateModeEnabled(&inPrivate);
    record(std::string("controller options: in private ") + std::to_string(inPrivate));
    return createController(parent, handler);
  }

 private:
  HRESULT createController(HWND parent,
                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    record(std::string("create controller, parent is the window: ") +
           (parent && parent == windowOfThisThread() ? "yes" : "no"));
    if (failsAt("controller-create")) return E_ACCESSDENIED;
    handler->AddRef();
    View::runSteps(env("PELLOQUIN_DOUBLE_BEFORE_CONTROLLER"), [handler] {
      Controller* controller =
          failsAt("controller") || failsAt("controller-null") ? nullptr : new Controller();
      HRESULT code = failsAt("controller") ? E_OUTOFMEMORY : S_OK;
      handler->Invoke(code, controller);
      if (controller) {
        record(std::string("controller ") + (controller->refs() > 1 ? "kept" : "not kept"));
        controller->Release();
      }
      handler->Release();
    });
    return S_OK;
  }
};

// Where this library was loaded from.
std::string ownPath() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ownPath), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  return utf8(path);
}

// The options' string getters as the runtime sees them: "(null)" for none.
std::string optionText(ICoreWebView2EnvironmentOptions* options,
                       HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  LPWSTR text = nullptr;
  if (FAILED((options->*get)(&text))) return "(failed)";
  std::string value = utf8(text);
  CoTaskMemFree(text);
  return value;
}

// The code of the n-th start of this process, from
// PELLOQUIN_DOUBLE_START_CODES (comma-separated hex; missing ones succeed):
// its completion's, or with `atOnce` set the start's own.
HRESULT startCode(int start, bool& atOnce) {
  std::vector<std::string> codes = split(env("PELLOQUIN_DOUBLE_START_CODES"), ',');
  atOnce = false;
  if (start >= static_cast<int>(codes.size())) return S_OK;
  std::string code = codes[start];
  if (code[0] == '!') {
    atOnce = true;
    code.erase(0, 1);
  }
  return static_cast<HRESULT>(std::strtoul(code.c_str(), nullptr, 16));
}

HRESULT startEnvironment(const std::string& how, PCWSTR userDataFolder, IUnknown* options,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::string arguments = "(no options)";
  ICoreWebView2EnvironmentOptions* typed = nullptr;
  if (options && SUCCEEDED(options->QueryInterface(ICoreWebView2EnvironmentOptions::kIid,
                                                   reinterpret_cast<void**>(&typed)))) {
    arguments = optionText(typed, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
    record("options: target version " +
           optionText(typed, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion) +
           ", language " + optionText(typed, &ICoreWebView2EnvironmentOptions::get_Language));
    typed->Release();
  }
  record("library " + ownPath());
  record(how + ", user data " + utf8(userDataFolder) + ", arguments " + arguments);
  if (failsAt("create")) return E_FAIL;
  static int starts = 0;
  bool atOnce = false;
  const HRESULT completion = startCode(starts++, atOnce);
  if (atOnce) return completion;
  handler->AddRef();
  View::runSteps(env("PELLOQUIN_DOUBLE_BEFORE_ENVIRONMENT"), [handler, completion] {
    Environment* environment =
        failsAt("environment") || failsAt("environment-null") || FAILED(completion)
            ? nullptr
            : new Environment();
    HRESULT code = failsAt("environment") ? E_ABORT : completion;
    handler->Invoke(code, environment);
    if (environment) {
      record(std::string("environment ") + (environment->refs() > 1 ? "kept" : "not kept"));
      environment->Release();
    }
    handler->Release();
  });
  return S_OK;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        BOOL first, int runtimeType, PCWSTR userDataFolder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return startEnvironment(
      "installed runtime " + std::to_string(first) + " " + std::to_string(runtimeType),
      userDataFolder, options, handler);
}
