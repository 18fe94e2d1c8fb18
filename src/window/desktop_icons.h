#pragma once
// Icons the desktop shell hands to Windows: the drawn glance pictures
// (glance_art.h) made into icon handles, and Pelloquin's own icon at a
// chosen size. Each handle is owned and destroyed once.
#include <windows.h>

#include "window/glance_art.h"
#include "window/window_api.h"
#include "window/window_object.h"

namespace pelloquin {

// An icon with the art's pixels and alpha; empty when the system refuses.
UniqueIcon iconFromArt(const WindowApi& api, const GlanceArt& art);
// Icon resource 1 of the executable at `size` pixels; empty without one.
UniqueIcon programIcon(const WindowApi& api, int size);
// The system's small-icon (or, with `SM_CXICON`, large-icon) size at `dpi`.
int iconSize(const WindowApi& api, int metric, int dpi);

}  // namespace pelloquin
