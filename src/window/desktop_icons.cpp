#include "window/desktop_icons.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pelloquin {

UniqueIcon iconFromArt(const WindowApi& api, const GlanceArt& art) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = art.size;
  info.bmiHeader.biHeight = -art.size;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap colour(api.CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || !bits) return {};
  std::memcpy(bits, art.pixels.data(), art.pixels.size() * sizeof art.pixels[0]);
  // The alpha channel decides; the mask only has to exist.
  const std::vector<std::uint8_t> clear(
      static_cast<std::size_t>((art.size + 15) / 16 * 2 * art.size));
  UniqueBitmap mask(api.CreateBitmap(art.size, art.size, 1, 1, clear.data()));
  if (!mask) return {};
  ICONINFO icon{TRUE, 0, 0, mask.get(), colour.get()};
  return UniqueIcon(api.CreateIconIndirect(&icon));
}

UniqueIcon programIcon(const WindowApi& api, int size) {
  return UniqueIcon(static_cast<HICON>(api.LoadImageW(
      api.GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0)));
}

int iconSize(const WindowApi& api, int metric, int dpi) {
  int size = api.GetSystemMetricsForDpi ? api.GetSystemMetricsForDpi(metric, static_cast<UINT>(dpi))
                                        : api.GetSystemMetrics(metric);
  return size > 0 ? size : (metric == SM_CXICON ? 32 : 16);
}

}  // namespace pelloquin
