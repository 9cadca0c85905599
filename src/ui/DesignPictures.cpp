#include "ui/DesignPictures.h"

#include <cstdlib>

namespace ws::ui {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr int kCloseW = 40, kCloseH = 28;
constexpr int kCrossHalf = 5;  // the cross spans 11 x 11 pixels in the frame's centre

void put(TPicture& p, int x, int y, Rgba c) {
  std::uint8_t* px = p.pixel(x, y);
  px[0] = c.r, px[1] = c.g, px[2] = c.b, px[3] = c.a;
}

void drawFrame(TPicture& p, int x0, Rgba ground, Rgba cross) {
  const int cx = x0 + kCloseW / 2, cy = kCloseH / 2;
  for (int y = 0; y < kCloseH; ++y)
    for (int x = x0; x < x0 + kCloseW; ++x) {
      const int dx = x - cx, dy = y - cy;
      const bool onCross = std::abs(dx) <= kCrossHalf && std::abs(dy) <= kCrossHalf &&
                           (std::abs(dx - dy) <= 1 || std::abs(dx + dy) <= 1);
      put(p, x, y, onCross ? cross : ground);
    }
}

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kCross{84, 84, 84, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

}  // namespace

TPicture closeCrossPicture() {
  TPicture p = TPicture::blankRgba(kCloseW, kCloseH);
  drawFrame(p, 0, kClear, kCross);
  return p;
}

TPicture closeButtonStrip() {
  TPicture p = TPicture::blankRgba(kCloseW * 4, kCloseH);
  drawFrame(p, 0, kClear, kCross);
  drawFrame(p, kCloseW, {243, 58, 58, 255}, kCross);
  drawFrame(p, 2 * kCloseW, {197, 37, 37, 255}, kCross);
  drawFrame(p, 3 * kCloseW, kClear, kWhite);
  return p;
}

TPicture shadedEdgePicture() {
  TPicture p = TPicture::blankRgba(9, 9);
  for (int y = 1; y < 8; ++y)
    for (int x = 1; x < 8; ++x) put(p, x, y, {158, 166, 170, 77});
  return p;
}

}  // namespace ws::ui
