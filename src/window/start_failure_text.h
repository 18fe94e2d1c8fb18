#pragma once
// The texts shown when the embedded browser does not start: one sentence for
// what went wrong, one for what to do. Portable, so every text is checked in
// the fast tests of both builds.
#include <cstdint>
#include <string>

#include "window/runtime_search.h"

namespace pelloquin {

inline constexpr char kRuntimeRequiredText[] =
    "Microsoft Edge WebView2 Runtime is required for the native window. Install it from Microsoft, "
    "then reopen Pelloquin";

// The search found no runtime: the runtime-required text, unless an
// override the user or an administrator set led it nowhere; then that
// override is named.
std::string noRuntimeText(const RuntimeSearch& search);

// A runtime is there but its library would not load or lacks its entry
// point; `reason` is that error's text. A runtime folder that an override
// named is named with it.
std::string runtimeNotLoadedText(const RuntimeSearch& search, const std::string& reason);

// The runtime's start failed with `hresult`, returned at once or in its
// completion (after the one retry of transient_start_failure.h), with the
// user data folder it was given.
std::string startFailureText(std::int32_t hresult, const std::string& userDataFolder);

// The runtime started, but its browser for the window did not: making the
// controller failed with `hresult`.
std::string rendererStartFailureText(std::int32_t hresult);

}  // namespace pelloquin
