#pragma once
// What the window accepts as the dashboard's address, and which navigations
// the embedded browser may make: only back to that same page.
#include <optional>
#include <string_view>

#include "window/url.h"

namespace pelloquin {

// The address handed to the window: scheme exactly "http", host name exactly
// "127.0.0.1", a port, and path exactly "/". Query and fragment don't matter.
std::optional<Url> acceptDashboardAddress(std::string_view address);

// Scheme, host with port, path and raw query of `target`: no user
// information, no fragment.
Url allowedPartOf(const Url& target);

// A navigation may proceed only to `allowed` itself: the same scheme, host
// and port, path and raw query compared byte for byte, and no user
// information at all (not even an empty one). The fragment is not compared.
bool allowsNavigation(const Url& allowed, std::string_view uri);

}  // namespace pelloquin
