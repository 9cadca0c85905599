#include "ui/DesignPictures.h"

#include <cmath>

namespace ws::ui {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr int kCloseW = 40, kCloseH = 28;
constexpr double kCrossHalf = 5;  // the cross spans 11 x 11 design pixels in the frame's centre

void put(TPicture& p, int x, int y, Rgba c) {
  std::uint8_t* px = p.pixel(x, y);
  px[0] = c.r, px[1] = c.g, px[2] = c.b, px[3] = c.a;
}

// Pixel x of a picture drawn at `scale` times the design size, in design
// pixels: the centre of a fine pixel within its design pixel.
double designAt(int x, int scale) { return (x + 0.5) / scale - 0.5; }

void drawFrame(TPicture& p, int frame, Rgba ground, Rgba cross, int scale) {
  const int x0 = frame * kCloseW * scale;
  const double cx = kCloseW / 2, cy = kCloseH / 2;
  for (int y = 0; y < kCloseH * scale; ++y)
    for (int x = 0; x < kCloseW * scale; ++x) {
      const double dx = designAt(x, scale) - cx, dy = designAt(y, scale) - cy;
      const bool onCross = std::abs(dx) <= kCrossHalf && std::abs(dy) <= kCrossHalf &&
                           (std::abs(dx - dy) <= 1 || std::abs(dx + dy) <= 1);
      put(p, x0 + x, y, onCross ? cross : ground);
    }
}

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kCross{84, 84, 84, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr int kScales[] = {1, 2};

TPicture crossPicture(int scale) {
  TPicture p = TPicture::blankRgba(kCloseW * scale, kCloseH * scale);
  drawFrame(p, 0, kClear, kCross, scale);
  return p;
}

TPicture strip(int scale) {
  TPicture p = TPicture::blankRgba(kCloseW * 4 * scale, kCloseH * scale);
  drawFrame(p, 0, kClear, kCross, scale);
  drawFrame(p, 1, {243, 58, 58, 255}, kCross, scale);
  drawFrame(p, 2, {197, 37, 37, 255}, kCross, scale);
  drawFrame(p, 3, kClear, kWhite, scale);
  return p;
}

TPicture edge(int scale) {
  TPicture p = TPicture::blankRgba(9 * scale, 9 * scale);
  for (int y = scale; y < 8 * scale; ++y)
    for (int x = scale; x < 8 * scale; ++x) put(p, x, y, {158, 166, 170, 77});
  return p;
}

// The design-size picture, carrying the one drawn at twice the size.
template <class Draw>
TPicture withDoubleSize(Draw draw) {
  TPicture p = draw(kScales[0]);
  p.setDoubleSize(draw(kScales[1]));
  return p;
}

}  // namespace

TPicture closeCrossPicture() { return withDoubleSize(crossPicture); }

TPicture closeButtonStrip() { return withDoubleSize(strip); }

TPicture shadedEdgePicture() { return withDoubleSize(edge); }

}  // namespace ws::ui
