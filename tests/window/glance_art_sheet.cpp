// Writes a contact sheet of the notification-area icons and the taskbar
// overlays, for a person to look at: every level and some figures at 16, 24
// and 32 px, each on a light and a dark taskbar, real size and magnified.
// Usage: glance_art_sheet OUT.ppm (convert it with ImageMagick to view).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "window/glance_art.h"

namespace {

using pelloquin::DesktopLevel;
using pelloquin::GlanceArt;

struct Sheet {
  int width, height;
  std::vector<std::uint8_t> rgb;
  Sheet(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w * h * 3), 128) {}
  void fill(int x0, int y0, int w, int h, std::uint8_t grey) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>((y * width + x) * 3 + c)] = grey;
  }
  // Premultiplied pixels over what is there, each drawn as a zoom x zoom block.
  void draw(const GlanceArt& art, int x0, int y0, int zoom) {
    for (int y = 0; y < art.size * zoom; ++y) {
      for (int x = 0; x < art.size * zoom; ++x) {
        std::uint32_t p = art.pixels[static_cast<std::size_t>((y / zoom) * art.size + x / zoom)];
        double a = (p >> 24) / 255.0;
        for (int c = 0; c < 3; ++c) {
          auto& out = rgb[static_cast<std::size_t>(((y0 + y) * width + x0 + x) * 3 + c)];
          double top = ((p >> (16 - 8 * c)) & 0xFF);
          out = static_cast<std::uint8_t>(top + out * (1 - a) + 0.5);
        }
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct Case {
    int percent;
    DesktopLevel level;
  };
  const Case cases[] = {{100, DesktopLevel::Normal}, {85, DesktopLevel::Normal},
                        {47, DesktopLevel::Normal},  {7, DesktopLevel::Normal},
                        {18, DesktopLevel::Low},     {3, DesktopLevel::Low},
                        {0, DesktopLevel::Reached},  {12, DesktopLevel::Reached}};
  const int sizes[] = {16, 24, 32};
  const int cell = 40, zoomed = 8 * 32 + 8;
  const int columns = sizeof cases / sizeof cases[0] + 2;
  Sheet sheet(columns * zoomed, 2 * (3 * cell + zoomed));
  for (int band = 0; band < 2; ++band) {
    const int y0 = band * (3 * cell + zoomed);
    sheet.fill(0, y0, sheet.width, 3 * cell + zoomed, band == 0 ? 0xF3 : 0x1C);
    for (int i = 0; i < columns; ++i) {
      for (int s = 0; s < 3; ++s) {
        GlanceArt art =
            i < columns - 2
                ? pelloquin::drawGlanceIcon(sizes[s], cases[i].percent, cases[i].level)
                : pelloquin::drawLevelOverlay(
                      sizes[s], i == columns - 2 ? DesktopLevel::Low : DesktopLevel::Reached);
        sheet.draw(art, i * zoomed + 4, y0 + s * cell + 4, 1);
        if (s == 0) sheet.draw(art, i * zoomed + 4, y0 + 3 * cell, 16);
      }
    }
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", sheet.width, sheet.height);
  std::fwrite(sheet.rgb.data(), 1, sheet.rgb.size(), out);
  std::fclose(out);
  return 0;
}
