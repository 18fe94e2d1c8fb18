// Times the window's start under Wine: from launching window_host.exe to the
// placeholder on screen, and to the first navigation completed in the test
// double of the runtime. Prints the figures of each run and their medians.
// Usage: window_startup WINDOW_HOST [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

unsigned long long nowTicks() {  // 100 ns units, comparable across processes
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The placeholder is up once the window shows and its client area has the
// placeholder's background.
bool placeholderShown() {
  HWND window = FindWindowW(L"Pelloquin.NativeWindow.v1", nullptr);
  if (!window || !IsWindowVisible(window)) return false;
  RECT client{};
  GetClientRect(window, &client);
  POINT corner{client.left + 2, client.top + 2};
  ClientToScreen(window, &corner);
  HDC screen = GetDC(nullptr);
  COLORREF colour = GetPixel(screen, corner.x, corner.y);
  ReleaseDC(nullptr, screen);
  return colour == RGB(7, 7, 9);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: window_startup WINDOW_HOST [RUNS]\n", stderr);
    return 2;
  }
  const int runs = argc > 2 ? _wtoi(argv[2]) : 10;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring record = std::wstring(temp) + L"pelloquin-window-bench.txt";
  SetEnvironmentVariableW(L"PELLOQUIN_DOUBLE_RECORD", record.c_str());
  SetEnvironmentVariableW(L"PELLOQUIN_DOUBLE_CLOCK", L"1");
  SetEnvironmentVariableW(L"PELLOQUIN_DOUBLE_EVENTS", L"completed:ok;wait:200;close");

  std::vector<double> toPlaceholder, toNavigation;
  for (int run = 0; run < runs; ++run) {
    DeleteFileW(record.c_str());
    std::wstring commandLine =
        L"\"" + std::wstring(argv[1]) + L"\" \"http://127.0.0.1:49152/#bench\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const unsigned long long launched = nowTicks();
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      std::fprintf(stderr, "could not start the host\n");
      return 1;
    }
    unsigned long long shown = 0;
    while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
      if (!shown && placeholderShown()) shown = nowTicks();
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    unsigned long long completed = 0;
    std::ifstream in{std::filesystem::path(record)};
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("clock ", 0) == 0) completed = std::stoull(line.substr(6));
    }
    const double placeholderMs = shown ? (shown - launched) / 1e4 : -1;
    const double navigationMs = completed ? (completed - launched) / 1e4 : -1;
    std::printf("run %2d: placeholder %7.1f ms, first navigation completed %7.1f ms\n", run + 1,
                placeholderMs, navigationMs);
    if (shown) toPlaceholder.push_back(placeholderMs);
    if (completed) toNavigation.push_back(navigationMs);
  }
  std::printf("median of %d runs: placeholder %.1f ms, first navigation completed %.1f ms\n", runs,
              median(toPlaceholder), median(toNavigation));
  DeleteFileW(record.c_str());
  return 0;
}
