// The delay-imported system DLLs (cmake/DelayImports.cmake) load here at their
// first call, from System32 only, whatever the process's DLL search is at that
// moment. Winsock's start waits for its DLL: Boost.Asio calls WSAStartup from
// a static constructor in every mode, and the status-line mode never opens a
// socket, so that call is only recorded here and made for real when ws2_32.dll
// first loads, before the call that loads it runs.
//
// No <winsock2.h> here: this file defines the import slots of WSAStartup and
// WSACleanup that the header declares as imported from the DLL.
#include <windows.h>
// needs the types of <windows.h>
#include <delayimp.h>

#include <cstring>
#include <mutex>

namespace pelloquin::win32 {
namespace {

using WsaStartupFn = int WINAPI(WORD, void*);
using WsaCleanupFn = int WINAPI();

constexpr int kWinsockNotReady = 10091;  // WSASYSNOTREADY

struct Winsock {
  std::mutex mutex;
  HMODULE module = nullptr;  // ws2_32.dll, once loaded
  int deferredStarts = 0;    // starts asked for before it loaded
  WORD deferredVersion = 0;
};

Winsock& winsock() {
  static Winsock state;
  return state;
}

template <class Function>
Function* exportOf(HMODULE module, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void winsockLoaded(HMODULE module) {
  Winsock& state = winsock();
  std::lock_guard lock(state.mutex);
  if (state.module) return;
  state.module = module;
  auto* start = exportOf<WsaStartupFn>(module, "WSAStartup");
  // WSADATA is 408 bytes on x64; this keeps the header out of this file.
  alignas(8) unsigned char data[512];
  for (; start && state.deferredStarts > 0; --state.deferredStarts)
    start(state.deferredVersion, data);
}

int WINAPI startWinsock(WORD version, void* data) {
  Winsock& state = winsock();
  HMODULE module = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (!state.module) {
      // Nothing reads the data of a start that has not happened yet (Asio does
      // not); the real start comes with the first socket call.
      ++state.deferredStarts;
      state.deferredVersion = version;
      return 0;
    }
    module = state.module;
  }
  auto* start = exportOf<WsaStartupFn>(module, "WSAStartup");
  return start ? start(version, data) : kWinsockNotReady;
}

int WINAPI cleanUpWinsock() {
  Winsock& state = winsock();
  HMODULE module = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (!state.module) {
      if (state.deferredStarts > 0) --state.deferredStarts;
      return 0;
    }
    module = state.module;
  }
  auto* cleanUp = exportOf<WsaCleanupFn>(module, "WSACleanup");
  return cleanUp ? cleanUp() : 0;
}

// The delay-load helper asks before it loads a DLL; a module returned here is
// used as is. The module stays loaded for the life of the process, as every
// delay-imported DLL does.
FARPROC WINAPI loadFromSystem32(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  HMODULE module = LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module && _stricmp(info->szDll, "ws2_32.dll") == 0) winsockLoaded(module);
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace
}  // namespace pelloquin::win32

extern "C" {
// mingw's delay-load helper calls this hook (its own default is none).
PfnDliHook __pfnDliNotifyHook2 = pelloquin::win32::loadFromSystem32;
// The import slots that code compiled against <winsock2.h> calls through.
pelloquin::win32::WsaStartupFn* __imp_WSAStartup = pelloquin::win32::startWinsock;
pelloquin::win32::WsaCleanupFn* __imp_WSACleanup = pelloquin::win32::cleanUpWinsock;
}
