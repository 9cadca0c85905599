/*
 * Integer conversions between design units and device pixels, rectangle intersection, and a fixed
 * mapping of system colour codes to colours.
 */
#include "ui/Graphics.h"

#include <algorithm>

namespace ws::ui {

// The 64-bit product cannot overflow, and the quotient rounds half away from zero: mulDiv(5,3,2) =
// (15+1)/2 = 8, and mulDiv(-5,3,2) = -8. c must not be 0.
int mulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  const long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return static_cast<int>(q);
}

// The division rounds down for negative values as well, so a small negative pixel count never
// becomes 0.
int deviceToDesign(int pixels, int dpi) {
  const long long p = static_cast<long long>(pixels) * kPixelsPerInch;
  return static_cast<int>(p >= 0 ? p / dpi : -((-p + dpi - 1) / dpi));
}

TRect designToDevice(const TRect& r, int dpi) {
  return {designToDevice(r.left, dpi), designToDevice(r.top, dpi), designToDevice(r.right, dpi),
          designToDevice(r.bottom, dpi)};
}

TRect TRect::intersect(const TRect& o) const {
  TRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  if (r.empty()) return {};
  return r;
}

// A set high bit marks a system colour code chosen by its low byte. Any unknown code becomes the
// button-face grey.
TColor resolveColor(TColor c) {
  if ((c & 0x80000000u) == 0) return c;
  switch (c & 0xFF) {
    case 5: return rgb(255, 255, 255);   // window
    case 15: return rgb(240, 240, 240);  // button face
    case 8: return rgb(0, 0, 0);         // window text
    default: return rgb(240, 240, 240);
  }
}

int TFont::size() const { return mulDiv(height, 72, kPixelsPerInch); }

void TFont::setSize(int points) { height = mulDiv(points, kPixelsPerInch, 72); }

}  // namespace ws::ui
