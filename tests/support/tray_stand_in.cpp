#include "tray_stand_in.h"

#include <chrono>
#include <cstring>

namespace pelloquin::test_support {
namespace {

// What Wine's shell32 sends for one call.
struct WineNotifyData {
  LONG hWnd;
  UINT uID, uFlags, uCallbackMessage;
  WCHAR szTip[128];
  DWORD dwState, dwStateMask;
  WCHAR szInfo[256];
  UINT uTimeout;
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  UINT width, height, planes, bpp;
};

TrayStandIn* standIn = nullptr;

}  // namespace

TrayStandIn::TrayStandIn() {
  standIn = this;
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return started_; });
}

TrayStandIn::~TrayStandIn() {
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
  standIn = nullptr;
}

void TrayStandIn::run() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &TrayStandIn::proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"Shell_TrayWnd";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP,
                                0, 0, 1, 1, nullptr, nullptr, windowClass.hInstance, nullptr);
  {
    std::lock_guard lock(mutex_);
    window_ = window;
    started_ = true;
  }
  changed_.notify_all();
  if (!window) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

LRESULT CALLBACK TrayStandIn::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA && standIn) {
    standIn->received(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    return TRUE;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TrayStandIn::received(const COPYDATASTRUCT& data) {
  if (data.cbData < sizeof(WineNotifyData)) return;
  WineNotifyData fixed;
  std::memcpy(&fixed, data.lpData, sizeof fixed);
  TrayCall call;
  call.message = static_cast<DWORD>(data.dwData);
  call.owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(fixed.hWnd));
  GetWindowThreadProcessId(call.owner, &call.process);
  call.id = fixed.uID;
  call.flags = fixed.uFlags;
  call.callbackMessage = fixed.uCallbackMessage;
  call.tip = fixed.szTip;
  call.info = fixed.szInfo;
  call.infoTitle = fixed.szInfoTitle;
  call.infoFlags = fixed.dwInfoFlags;
  call.width = fixed.width;
  call.height = fixed.height;
  call.bpp = fixed.bpp;
  // The mask's rows (1 bit a pixel, 16-bit aligned), then the colour's.
  const std::size_t maskBytes = (call.width + 15) / 16 * 2 * call.height;
  const std::size_t colourBytes = std::size_t{call.width} * call.height * 4;
  if (call.bpp == 32 && data.cbData >= sizeof fixed + maskBytes + colourBytes) {
    call.colour.resize(colourBytes / 4);
    std::memcpy(call.colour.data(),
                static_cast<const char*>(data.lpData) + sizeof fixed + maskBytes, colourBytes);
  }
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  changed_.notify_all();
}

TrayCall TrayStandIn::waitFor(DWORD process, std::size_t skip,
                              const std::function<bool(const TrayCall&)>& matches,
                              DWORD timeoutMs) {
  std::unique_lock lock(mutex_);
  TrayCall found;
  found.message = ~DWORD{0};
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    std::size_t seen = 0;
    for (const TrayCall& call : calls_) {
      if (call.process != process || seen++ < skip) continue;
      if (matches(call)) {
        found = call;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<TrayCall> TrayStandIn::calls(DWORD process) {
  std::lock_guard lock(mutex_);
  std::vector<TrayCall> mine;
  for (const TrayCall& call : calls_)
    if (call.process == process) mine.push_back(call);
  return mine;
}

}  // namespace pelloquin::test_support
