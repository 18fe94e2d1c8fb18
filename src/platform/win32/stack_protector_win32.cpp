// The stack protector's run-time support, in place of mingw's libssp. libssp
// seeds its canary from CryptAcquireContext in a static constructor, before
// main: that loads cryptsp.dll and rsaenh.dll and their dependencies (bcrypt
// among them) with the ordinary DLL search, before the program has limited it
// to System32, so a DLL planted beside the program would run. This seed uses
// only kernel32, as the MSVC runtime seeds its own stack cookie: the time,
// the performance counter, the process and thread ids and this process's
// randomised addresses. A failed check ends the process at once, with the
// status Windows uses for a stack buffer overrun.
#include <windows.h>

#include <cstdint>

extern "C" {

void* __stack_chk_guard = nullptr;

[[noreturn]] void __stack_chk_fail() {
  TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
  __builtin_trap();
}

// Fortified memory and string calls end here when a bound is exceeded.
[[noreturn]] void __chk_fail() { __stack_chk_fail(); }
}

namespace pelloquin::win32 {
namespace {

// Runs before every other constructor (priority 101 is the first one open to
// programs), and is not itself protected: it changes the value that
// protected frames check on their way out.
__attribute__((constructor(101), no_stack_protector)) void seedStackGuard() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::uint64_t seed = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  seed ^= static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull;
  seed ^= static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 | GetCurrentThreadId();
  seed ^= GetTickCount64() << 17;
  seed ^= reinterpret_cast<std::uintptr_t>(&now);             // the stack's randomised base
  seed ^= reinterpret_cast<std::uintptr_t>(&seedStackGuard);  // the image's randomised base
  // A finaliser (splitmix64) spreads every input bit over the whole value.
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
  seed ^= seed >> 31;
  // A zero byte first stops string copies from writing the canary back.
  __stack_chk_guard =
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(seed) & ~std::uintptr_t{0xFF});
}

}  // namespace
}  // namespace pelloquin::win32
