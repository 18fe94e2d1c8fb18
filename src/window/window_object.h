#pragma once
// Owners of the user32 and gdi32 objects the window makes (icons, menus,
// bitmaps), each released through the window's bound system function.
#include <windows.h>

#include "platform/unique_resource.h"
#include "window/window_api.h"

namespace pelloquin {

template <class Handle, auto Release>
struct WindowObjectTraits {
  using Value = Handle;
  static Value empty() { return nullptr; }
  static bool held(Value value) { return value != nullptr; }
  static void release(Value value) {
    if (auto api = windowApi()) ((*api)->*Release)(value);
  }
};

using UniqueIcon = UniqueResource<WindowObjectTraits<HICON, &WindowApi::DestroyIcon>>;
using UniqueMenu = UniqueResource<WindowObjectTraits<HMENU, &WindowApi::DestroyMenu>>;
using UniqueBitmap = UniqueResource<WindowObjectTraits<HBITMAP, &WindowApi::DeleteObject>>;

}  // namespace pelloquin
