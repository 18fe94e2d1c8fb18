#include "window/glance_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace pelloquin {
namespace {

struct Colour {
  double r, g, b;
};
constexpr Colour kTile{1.0, 0.478, 0.239};   // #FF7A3D, Pelloquin's orange
constexpr Colour kInk{0.086, 0.047, 0.031};  // #160C08
constexpr Colour kLight{1.0, 0.96, 0.93};    // #FFF5ED
constexpr Colour kAmber{1.0, 0.69, 0.125};   // #FFB020
constexpr Colour kRed{0.82, 0.16, 0.11};     // #D1291C

// Digits on a 6 x 9 grid: verticals two units wide, so a digit keeps its
// counter open at 16 px.
using Glyph = std::array<const char*, 9>;
constexpr std::array<Glyph, 10> kDigits = {{
    {".XXXX.", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", ".XXXX."},
    {"..XX..", ".XXX..", "XXXX..", "..XX..", "..XX..", "..XX..", "..XX..", "..XX..", "XXXXXX"},
    {".XXXX.", "XX..XX", "....XX", "...XX.", "..XX..", ".XX...", "XX....", "XX....", "XXXXXX"},
    {".XXXX.", "XX..XX", "....XX", "....XX", "..XXX.", "....XX", "....XX", "XX..XX", ".XXXX."},
    {"...XX.", "..XXX.", ".XXXX.", "XX.XX.", "XX.XX.", "XXXXXX", "...XX.", "...XX.", "...XX."},
    {"XXXXXX", "XX....", "XX....", "XXXXX.", "....XX", "....XX", "....XX", "XX..XX", ".XXXX."},
    {".XXXX.", "XX..XX", "XX....", "XXXXX.", "XX..XX", "XX..XX", "XX..XX", "XX..XX", ".XXXX."},
    {"XXXXXX", "....XX", "....XX", "...XX.", "...XX.", "..XX..", "..XX..", "..XX..", "..XX.."},
    {".XXXX.", "XX..XX", "XX..XX", "XX..XX", ".XXXX.", "XX..XX", "XX..XX", "XX..XX", ".XXXX."},
    {".XXXX.", "XX..XX", "XX..XX", "XX..XX", ".XXXXX", "....XX", "....XX", "XX..XX", ".XXXX."},
}};
// "100" needs three digits in 16 units: a narrow 1 and 0, three units wide.
constexpr Glyph kNarrowOne = {".X.", "XX.", ".X.", ".X.", ".X.", ".X.", ".X.", ".X.", "XXX"};
constexpr Glyph kNarrowZero = {"XXX", "X.X", "X.X", "X.X", "X.X", "X.X", "X.X", "X.X", "XXX"};

// A shape on the 16-unit grid: whether the point (x, y) lies inside.
using Shape = std::function<bool(double x, double y)>;

// Straight-alpha pixels, painted shape by shape; each pixel's coverage is
// taken from 4 x 4 samples.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size), pixels_(static_cast<std::size_t>(size * size)) {}

  void fill(const Shape& shape, Colour colour) {
    const double unit = 16.0 / size_;
    for (int py = 0; py < size_; ++py) {
      for (int px = 0; px < size_; ++px) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            inside += shape((px + (sx + 0.5) / 4) * unit, (py + (sy + 0.5) / 4) * unit);
        if (inside) over(pixels_[static_cast<std::size_t>(py * size_ + px)], colour, inside / 16.0);
      }
    }
  }

  GlanceArt finish() const {
    GlanceArt art{size_, {}};
    art.pixels.reserve(pixels_.size());
    for (const Pixel& p : pixels_) {
      auto channel = [&](double value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value * p.a, 0.0, 1.0) * 255));
      };
      art.pixels.push_back(channel(1) << 24 | channel(p.r) << 16 | channel(p.g) << 8 |
                           channel(p.b));
    }
    return art;
  }

 private:
  struct Pixel {
    double r = 0, g = 0, b = 0, a = 0;
  };
  static void over(Pixel& p, Colour c, double alpha) {
    const double a = alpha + p.a * (1 - alpha);
    auto mix = [&](double top, double below) {
      return (top * alpha + below * p.a * (1 - alpha)) / a;
    };
    p = {mix(c.r, p.r), mix(c.g, p.g), mix(c.b, p.b), a};
  }

  int size_;
  std::vector<Pixel> pixels_;
};

Shape roundedTile() {
  return [](double x, double y) {
    constexpr double r = 3;
    const double dx = std::max({r - x, x - (16 - r), 0.0});
    const double dy = std::max({r - y, y - (16 - r), 0.0});
    return dx * dx + dy * dy <= r * r;
  };
}

Shape glyphAt(const Glyph& glyph, double left, double top) {
  return [&glyph, left, top](double x, double y) {
    const int column = static_cast<int>(std::floor(x - left));
    const int row = static_cast<int>(std::floor(y - top));
    if (row < 0 || row >= 9 || column < 0) return false;
    const std::string_view line = glyph[static_cast<std::size_t>(row)];
    return column < static_cast<int>(line.size()) && line[static_cast<std::size_t>(column)] == 'X';
  };
}

// The glyphs of a number and where each starts, centred across the tile.
std::vector<std::pair<const Glyph*, double>> layoutNumber(int value) {
  if (value == 100) return {{&kNarrowOne, 2}, {&kNarrowZero, 6}, {&kNarrowZero, 10}};
  if (value < 10) return {{&kDigits[static_cast<std::size_t>(value)], 5}};
  return {{&kDigits[static_cast<std::size_t>(value / 10)], 1},
          {&kDigits[static_cast<std::size_t>(value % 10)], 9}};
}

Shape triangle(double left, double top, double right, double bottom) {
  // Pointing down: full width at `top`, its apex at the middle of `bottom`.
  return [=](double x, double y) {
    if (y < top || y > bottom) return false;
    const double half = (right - left) / 2 * (bottom - y) / (bottom - top);
    return std::abs(x - (left + right) / 2) <= half;
  };
}

Shape box(double left, double top, double right, double bottom) {
  return [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; };
}

}  // namespace

GlanceArt drawGlanceIcon(int size, int percentLeft, DesktopLevel level) {
  Canvas canvas(size);
  const bool reached = level == DesktopLevel::Reached;
  canvas.fill(roundedTile(), reached ? kRed : kTile);
  const Colour ink = reached ? kLight : kInk;
  // Digits in the middle when nothing is wrong, raised above the mark otherwise.
  const double top = level == DesktopLevel::Normal ? 3 : 1;
  for (auto [glyph, left] : layoutNumber(std::clamp(percentLeft, 0, 100)))
    canvas.fill(glyphAt(*glyph, left, top), ink);
  if (level == DesktopLevel::Low) canvas.fill(triangle(4, 11, 12, 15), kInk);
  if (reached) canvas.fill(box(3, 12, 13, 14), kLight);
  return canvas.finish();
}

GlanceArt drawLevelOverlay(int size, DesktopLevel level) {
  Canvas canvas(size);
  if (level == DesktopLevel::Low) {
    // Pointing up: the classic warning sign, outlined dark so it shows on any button.
    auto up = [](double inset) {
      return [inset](double x, double y) {
        const double top = 0.5 + inset * 2, bottom = 15.5 - inset;
        if (y < top || y > bottom) return false;
        return std::abs(x - 8) <= 7.5 * (y - top) / (bottom - top) - inset * 0.5;
      };
    };
    canvas.fill(up(0), kInk);
    canvas.fill(up(1.2), kAmber);
    canvas.fill(box(7, 5, 9, 11), kInk);
    canvas.fill(box(7, 12, 9, 14), kInk);
  } else if (level == DesktopLevel::Reached) {
    auto disc = [](double radius) {
      return [radius](double x, double y) {
        return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= radius * radius;
      };
    };
    canvas.fill(disc(7.75), kInk);
    canvas.fill(disc(6.75), kRed);
    canvas.fill(box(3.5, 6.75, 12.5, 9.25), kLight);
  }
  return canvas.finish();
}

}  // namespace pelloquin
