#pragma once
// A stand-in for the notification area under Wine: a topmost window of class
// Shell_TrayWnd, made before the program under test starts, receives every
// Shell_NotifyIconW call of every process as the WM_COPYDATA that Wine's
// shell32 sends (dwData: NIM_ADD 0, NIM_MODIFY 1, NIM_DELETE 2,
// NIM_SETVERSION 4), in Wine's own layout. It answers each with TRUE and
// keeps what it read, on a thread of its own.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelloquin::test_support {

struct TrayCall {
  DWORD message = 0;  // NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_SETVERSION
  DWORD process = 0;  // the owner window's process
  HWND owner = nullptr;
  UINT id = 0, flags = 0, callbackMessage = 0;
  std::wstring tip, info, infoTitle;
  DWORD infoFlags = 0;
  UINT width = 0, height = 0, bpp = 0;
  std::vector<std::uint32_t> colour;  // the icon's pixels, when 32-bit
};

class TrayStandIn {
 public:
  TrayStandIn();
  ~TrayStandIn();
  TrayStandIn(const TrayStandIn&) = delete;
  TrayStandIn& operator=(const TrayStandIn&) = delete;

  bool ready() const { return window_ != nullptr; }
  // The first call of `process`, after the first `skip` of its calls, that
  // `matches`; an empty call (message ~0) when none came within `timeoutMs`.
  TrayCall waitFor(DWORD process, std::size_t skip,
                   const std::function<bool(const TrayCall&)>& matches, DWORD timeoutMs);
  std::vector<TrayCall> calls(DWORD process);

 private:
  void run();
  void received(const COPYDATASTRUCT& data);
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TrayCall> calls_;
  HWND window_ = nullptr;
  bool started_ = false;
  std::thread thread_;
};

}  // namespace pelloquin::test_support
