#include "window/native_window.h"

#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "window/dashboard_address.h"
#include "window/tool_message.h"
#include "window/window_geometry.h"

namespace pelloquin {
namespace {

constexpr wchar_t kClassName[] = L"Pelloquin.NativeWindow.v1";
constexpr wchar_t kPlaceholder[] = L"Opening Pelloquin\u2026";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
static_assert(kWindowStyle == 0x6CF0000);
constexpr COLORREF kBackground = 0x090707;  // #070709
constexpr COLORREF kPlaceholderText = 0x9D9D9F;
constexpr COLORREF kBorder = 0x242A37;
constexpr COLORREF kCaption = 0x131215;
constexpr COLORREF kCaptionText = 0xF6F8FA;
constexpr char kWatchdogText[] =
    "Pelloquin's window did not finish loading. Close any other copies and try again.";

NativeWindow* currentWindow = nullptr;

// The class background: made once and kept while the process runs, because
// the class stays registered for as long.
HBRUSH backgroundBrush(const WindowApi& api) {
  static const HBRUSH brush = api.CreateSolidBrush(kBackground);
  return brush;
}

}  // namespace

CurrentWindow::CurrentWindow(NativeWindow& window) { currentWindow = &window; }
CurrentWindow::~CurrentWindow() {
  if (currentWindow) currentWindow->shutdown();
  currentWindow = nullptr;
}
NativeWindow* CurrentWindow::get() { return currentWindow; }

NativeWindow::NativeWindow(const WindowApi& api, WebViewLoader& loader, Url target,
                           std::shared_ptr<DesktopFeed> feed, MonotonicClock clock)
    : api_(api),
      loader_(loader),
      target_(std::move(target)),
      clock_(clock),
      lock_{allowedPartOf(target_)},
      feed_(std::move(feed)) {}

Error NativeWindow::create() {
  HINSTANCE instance = api_.GetModuleHandleW(nullptr);
  HICON icon = api_.LoadIconW(instance, MAKEINTRESOURCEW(1));
  HICON classIcon = icon ? icon : api_.LoadIconW(nullptr, IDI_APPLICATION);
  HCURSOR cursor = api_.LoadCursorW(nullptr, IDC_ARROW);

  WNDCLASSEXW wndClass{};
  wndClass.cbSize = sizeof wndClass;
  wndClass.style = CS_HREDRAW | CS_VREDRAW;
  wndClass.lpfnWndProc = &NativeWindow::wndProc;
  wndClass.hInstance = instance;
  wndClass.hIcon = classIcon;
  wndClass.hIconSm = classIcon;
  wndClass.hCursor = cursor;
  wndClass.hbrBackground = backgroundBrush(api_);
  wndClass.lpszClassName = kClassName;
  if (!api_.RegisterClassExW(&wndClass)) {
    return Error::make("could not register Pelloquin's window: " +
                       win32::systemMessage(GetLastError()));
  }

  HWND created = api_.CreateWindowExW(0, kClassName, kWindowTitle, kWindowStyle, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 920, 760, nullptr, nullptr, instance, nullptr);
  if (!created) {
    return Error::make("could not create Pelloquin's window: " +
                       win32::systemMessage(GetLastError()));
  }
  hwnd_ = created;
  if (icon) {
    api_.SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    api_.SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  decorateWindow();
  sizeWindow();
  desktop_ = std::make_unique<DesktopShell>(
      api_, hwnd_, feed_,
      DesktopShellHooks{.dpi = [this] { return nativeDPI(); },
                        .showTool = [this](const std::string& toolId) { showTool(toolId); }});
  api_.ShowWindow(hwnd_, SW_SHOW);
  api_.UpdateWindow(hwnd_);
  return {};
}

void NativeWindow::decorateWindow() {
  // In high-contrast mode the system draws the frame in the user's colours.
  HIGHCONTRASTW highContrast{};
  highContrast.cbSize = sizeof highContrast;
  if (api_.SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof highContrast, &highContrast, 0) &&
      (highContrast.dwFlags & HCF_HIGHCONTRASTON)) {
    return;
  }
  if (!api_.DwmSetWindowAttribute) return;
  auto set = [&](DWORD attribute, DWORD value) {
    return api_.DwmSetWindowAttribute(hwnd_, attribute, &value, sizeof value);
  };
  constexpr DWORD kImmersiveDarkMode = 20, kImmersiveDarkModeBefore20H1 = 19;
  if (FAILED(set(kImmersiveDarkMode, 1))) set(kImmersiveDarkModeBefore20H1, 1);
  set(33, 2);  // corner preference: round
  set(34, kBorder);
  set(35, kCaption);
  set(36, kCaptionText);
}

int NativeWindow::nativeDPI() const {
  return api_.GetDpiForWindow ? usableDpi(api_.GetDpiForWindow(hwnd_)) : 96;
}

void NativeWindow::sizeWindow() {
  MONITORINFO monitorInfo{};
  monitorInfo.cbSize = sizeof monitorInfo;
  if (!api_.GetMonitorInfoW(api_.MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitorInfo))
    return;
  const RECT& work = monitorInfo.rcWork;
  Placement p = placeWindow(nativeDPI(), {work.left, work.top, work.right, work.bottom});
  api_.SetWindowPos(hwnd_, nullptr, p.x, p.y, p.width, p.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeWindow::paint() {
  PAINTSTRUCT paintStruct{};
  HDC dc = api_.BeginPaint(hwnd_, &paintStruct);
  if (dc && !lock_.painted) {
    RECT client{};
    api_.GetClientRect(hwnd_, &client);
    api_.FillRect(dc, &client, backgroundBrush(api_));
    api_.SetBkMode(dc, TRANSPARENT);
    api_.SetTextColor(dc, kPlaceholderText);
    api_.DrawTextW(dc, kPlaceholder, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  api_.EndPaint(hwnd_, &paintStruct);
}

void NativeWindow::resize() {
  if (!browser_.controller || closing_) return;
  RECT client{};
  if (api_.GetClientRect(hwnd_, &client) && client.right > 0 && client.bottom > 0) {
    browser_.controller->put_Bounds(client);
  }
}

void NativeWindow::fail(const std::string& message) {
  if (closing_ || unexpected_) return;
  unexpected_ = message;
  api_.PostMessageW(hwnd_, kFailureMessage, 0, 0);
}

void NativeWindow::showTool(const std::string& toolId) {
  pendingTool_ = toolId;
  postPendingTool();
}

void NativeWindow::postPendingTool() {
  if (pendingTool_.empty() || !lock_.titled || !browser_.view || closing_) return;
  std::optional<std::string> message = toolMessage(std::exchange(pendingTool_, {}));
  if (message) browser_.view->PostWebMessageAsJson(widen(*message).c_str());
}

void NativeWindow::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  closing_ = true;
  // The icon goes with the window, before any message box about a failure.
  desktop_.reset();
  closeBrowser();
}

LRESULT CALLBACK NativeWindow::wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  NativeWindow* window = CurrentWindow::get();
  if (window && window->hwnd_ && window->hwnd_ == hwnd) {
    try {
      return window->handle(message, wParam, lParam);
    } catch (...) {
      // Nothing may unwind through the system's dispatch; the message takes
      // its default handling instead.
    }
  }
  auto api = windowApi();
  return api ? (*api)->DefWindowProcW(hwnd, message, wParam, lParam) : 0;
}

LRESULT NativeWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (desktop_) {
    if (std::optional<LRESULT> handled = desktop_->handle(message, wParam, lParam)) return *handled;
  }
  switch (message) {
    case WM_DESTROY:
      shutdown();
      api_.PostQuitMessage(0);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (browser_.controller) browser_.controller->NotifyParentWindowPositionChanged();
      break;
    case WM_SIZE:
      minimized_ = wParam == SIZE_MINIMIZED;
      if (browser_.controller) {
        if (minimized_) {
          browser_.controller->put_IsVisible(FALSE);
        } else {
          resize();
          browser_.controller->put_IsVisible(TRUE);
        }
      }
      break;
    case WM_SETFOCUS:
      if (browser_.controller && !closing_)
        browser_.controller->MoveFocus(webview2::MoveFocusReason::Programmatic);
      break;
    case WM_PAINT:
      paint();
      return 0;
    case kReplaceBrowserMessage:
      replaceBrowser();
      return 0;
    case WM_CLOSE:
    case kFailureMessage:
      // The window closes once a browser that kept its history has cleared it.
      if (clearBeforeClosing()) return 0;
      shutdown();
      api_.DestroyWindow(hwnd_);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_GETMINMAXINFO: {
      TrackingSize smallest = smallestTrackingSize(nativeDPI());
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {smallest.width, smallest.height};
      return 0;
    }
    case WM_TIMER:
      if (wParam == kWatchdogTimer && !lock_.painted) fail(kWatchdogText);
      if (wParam == kClearingTimer && browser_.clearing) api_.PostMessageW(hwnd_, WM_CLOSE, 0, 0);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      api_.SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                        suggested->right - suggested->left, suggested->bottom - suggested->top,
                        SWP_NOZORDER | SWP_NOACTIVATE);
      resize();
      return 0;
    }
    default:
      break;
  }
  return api_.DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace pelloquin
