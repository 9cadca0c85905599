#pragma once
// Geometry, colours and fonts shared by the form framework and its canvases.
#include <cstdint>
#include <string>

namespace ws::ui {

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  TRect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  TRect intersect(const TRect& o) const;
  bool operator==(const TRect&) const = default;
};

inline TRect makeBounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// 0x00BBGGRR like the platform's COLORREF; values with the top bit set name a
// system colour (index in the low byte), kColorNone means "do not paint".
using TColor = std::uint32_t;
constexpr TColor rgb(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr TColor kColorNone = 0x1FFFFFFF;
inline constexpr TColor kColorBtnFace = 0x8000000F;  // system colour index 15
inline constexpr TColor kColorWindow = 0x80000005;
inline constexpr TColor kColorBlack = rgb(0, 0, 0);
inline constexpr TColor kColorWhite = rgb(255, 255, 255);
constexpr int redOf(TColor c) { return c & 0xFF; }
constexpr int greenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr int blueOf(TColor c) { return (c >> 16) & 0xFF; }
// System colours resolved to the classic defaults.
TColor resolveColor(TColor c);

// Font names used by the windows.
inline constexpr wchar_t kFontYaHei[] = L"\u5FAE\u8F6F\u96C5\u9ED1";  // "微软雅黑"
inline constexpr wchar_t kFontTahoma[] = L"Tahoma";
inline constexpr wchar_t kFontArial[] = L"Arial";

// Screen resolution the forms are designed for: point sizes map to pixels at 96 dpi.
// Every coordinate, size and font height of a form is in these design units; a
// canvas of another resolution scales them.
inline constexpr int kPixelsPerInch = 96;

// The platform's MulDiv: a * b / c rounded, halves away from zero.
int mulDiv(int a, int b, int c);
// Design units to pixels of a screen of dpi dots per inch, and back (the
// latter rounds down, as a pixel lies inside the design unit it starts in).
inline int designToDevice(int v, int dpi) { return mulDiv(v, dpi, kPixelsPerInch); }
int deviceToDesign(int pixels, int dpi);
TRect designToDevice(const TRect& r, int dpi);

struct TFont {
  std::wstring name = kFontTahoma;
  int height = 11;  // character height in pixels
  TColor color = kColorBlack;
  bool bold = false;

  int size() const;           // in points
  void setSize(int points);   // character height from points
  bool operator==(const TFont&) const = default;
};

}  // namespace ws::ui
