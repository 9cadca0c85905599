/*
 * Implements the canvas in software: rectangles and fonts in design units (96 per inch) go to
 * buffer pixels through designToDevice, and every pixel is written through blendPixel inside the
 * clip of the top frame. frames_ is a stack of origin and clip; pushRect adds a frame relative to
 * the top one, and popRect never removes the first frame, which covers the whole buffer. Text uses
 * fixed metrics (half the font height per character, the full height from U+2E80 up) and draws
 * each character as a solid box. Measurements are taken in pixels through the virtual
 * measureDevice and deviceWrappedHeight, then rounded up to design units with designCeil.
 */
#include "ui/Canvas.h"

#include <algorithm>

namespace ws::ui {
namespace {

int charWidth(const TFont& font, wchar_t c) {
  // Height 16 gives 8 pixels, and 16 for characters from U+2E80 up; max(1) keeps every width
  // positive for heights of 0 or 1.
  const int half = std::max(1, font.height / 2);
  return c >= 0x2E80 ? std::max(1, font.height) : half;
}

int lineWidth(const TFont& font, const std::wstring& line) {
  int w = 0;
  for (wchar_t c : line) w += charWidth(font, c);
  return w;
}

// Breaks text into lines at CR LF and, when maxWidth > 0, before the
// character that would overflow.
std::vector<std::wstring> layoutLines(const TFont& font, const std::wstring& text, int maxWidth) {
  // Starts with one empty line, so empty text still counts as one line.
  std::vector<std::wstring> lines(1);
  int w = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      // CR LF counts as one break; a lone CR or LF each make their own.
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      lines.emplace_back();
      w = 0;
      continue;
    }
    const int cw = charWidth(font, c);
    // Breaks fall between characters, not words. A line always keeps at least one character, so
    // one wider than maxWidth gets a line of its own rather than an empty line before it. With
    // height 16 and maxWidth 20, "abc" is laid out as "ab" (16 px) and "c".
    if (maxWidth > 0 && w + cw > maxWidth && !lines.back().empty()) {
      lines.emplace_back();
      w = 0;
    }
    lines.back() += c;
    w += cw;
  }
  return lines;
}

// Pixels back to design units, rounded up so the design size holds them.
int designCeil(int pixels, int dpi) {
  // Ceiling division done in long long to avoid overflow: 13 pixels at 144 dpi gives (1248 + 143)
  // / 144 = 9 design units.
  return static_cast<int>((static_cast<long long>(pixels) * kPixelsPerInch + dpi - 1) / dpi);
}

}  // namespace

// Each "&" is dropped and the following character kept as is, so "&File" gives "File" and "&&"
// gives "&"; a trailing "&" stays.
std::wstring stripPrefix(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

TCanvas::TCanvas(int width, int height, std::uint32_t* externalBits, int dpi)
    : width_(width), height_(height), dpi_(dpi > 0 ? dpi : kPixelsPerInch) {
  // A canvas with its own buffer starts opaque black; an external buffer keeps its contents.
  if (!externalBits) own_.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
  // own_ is never resized afterwards, so this pointer stays valid for the canvas's life.
  bits_ = externalBits ? externalBits : own_.data();
  // The base frame has origin 0,0 and clips to the whole buffer in pixels.
  frames_.push_back({{0, 0}, {0, 0, width, height}});
}

TColor TCanvas::pixelAt(int x, int y) const {
  // There is no bounds check, so x and y must lie within the buffer; the alpha byte is dropped.
  const std::uint32_t p = bits_[static_cast<std::size_t>(y) * width_ + x];
  return rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

TFont TCanvas::deviceFont(const TFont& font) const {
  TFont f = font;
  f.height = designToDevice(font.height, dpi_);
  return f;
}

// The origin is in design units, so the offset is applied before scaling to pixels.
TRect TCanvas::deviceRect(const TRect& r) const { return designToDevice(r.offset(origin().x, origin().y), dpi_); }

void TCanvas::pushRect(const TRect& r) {
  const Frame& top = frames_.back();
  const TRect abs = r.offset(top.origin.x, top.origin.y);
  // The new origin is absolute and in design units, while its clip is in pixels and cut by the
  // parent's clip, so a child never paints outside any enclosing rectangle. Parent origin (10,10)
  // and r {5,5,25,25} give origin (15,15).
  frames_.push_back({{abs.left, abs.top}, designToDevice(abs, dpi_).intersect(top.clip)});
}

void TCanvas::popRect() {
  // The base frame is never popped, so an unbalanced pop leaves origin() and clip() something
  // valid to read.
  if (frames_.size() > 1) frames_.pop_back();
}

void TCanvas::blendPixel(int x, int y, int r, int g, int b, int a) {
  // Alpha 0 leaves the pixel unchanged and 255 overwrites it. Values in between blend with
  // rounding, for example src 255 over dst 0 at a=128 gives (32640 + 127) / 255 = 128; the stored
  // alpha is always opaque.
  if (a <= 0) return;
  std::uint32_t& p = bits_[static_cast<std::size_t>(y) * width_ + x];
  if (a >= 255) {
    p = 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
        static_cast<std::uint32_t>(b);
    return;
  }
  const auto mix = [a](int src, int dst) { return (src * a + dst * (255 - a) + 127) / 255; };
  const int dr = mix(r, (p >> 16) & 0xFF), dg = mix(g, (p >> 8) & 0xFF), db = mix(b, p & 0xFF);
  p = 0xFF000000u | (static_cast<std::uint32_t>(dr) << 16) | (static_cast<std::uint32_t>(dg) << 8) |
      static_cast<std::uint32_t>(db);
}

void TCanvas::fillDevice(const TRect& r, TColor color) {
  // kColorNone means no fill at all.
  if (color == kColorNone) return;
  const TColor c = resolveColor(color);
  const TRect area = r.intersect(clip());
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) blendPixel(x, y, redOf(c), greenOf(c), blueOf(c), 255);
}

void TCanvas::fillRect(const TRect& r, TColor color) { fillDevice(deviceRect(r), color); }

void TCanvas::drawPicture(const TPicture& pic, const TRect& dest) {
  if (pic.empty() || dest.empty()) return;
  const TRect abs = deviceRect(dest);
  if (abs.empty()) return;
  const TPicture* source = &pic;
  // At 96 dpi the picture is sampled as it is. Otherwise the double-size picture is used when the
  // target is larger than the picture in either direction, and is then resampled to the exact
  // target size, so the sampling below maps it one to one.
  if (dpi_ != kPixelsPerInch) {
    const TPicture* big = pic.doubleSize();
    if (big && (abs.width() > pic.width() || abs.height() > pic.height())) source = big;
    source = &source->resampled(abs.width(), abs.height());
  }
  const TRect area = abs.intersect(clip());
  for (int y = area.top; y < area.bottom; ++y) {
    // Nearest-neighbour mapping from target to source: a 16-pixel-high source in a 32-pixel-high
    // target uses each source row twice. The four bytes of each source pixel are used as red,
    // green, blue and alpha.
    const int sy = static_cast<int>(static_cast<long long>(y - abs.top) * source->height() / abs.height());
    for (int x = area.left; x < area.right; ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x - abs.left) * source->width() / abs.width());
      const std::uint8_t* s = source->pixel(sx, sy);
      blendPixel(x, y, s[0], s[1], s[2], s[3]);
    }
  }
}

void TCanvas::drawFocusMark(const TRect& r) {
  const TRect d = deviceRect(r);
  // One design unit in pixels, at least 1.
  const int thick = std::max(1, designToDevice(1, dpi_));
  const TRect area = d.intersect(clip());
  const auto onMark = [&](int x, int y) {
    const bool edge = x < d.left + thick || x >= d.right - thick || y < d.top + thick || y >= d.bottom - thick;
    // Dots and gaps of one design unit each, along both edges.
    return edge && (((x - d.left) / thick + (y - d.top) / thick) % 2 == 0);
  };
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (onMark(x, y)) bits_[static_cast<std::size_t>(y) * width_ + x] ^= 0x00FFFFFFu;
}

TSize TCanvas::deviceTextExtent(const TFont& font, const std::wstring& text) {
  return measureDevice(deviceFont(font), text);
}

TSize TCanvas::textExtent(const TFont& font, const std::wstring& text) {
  const TSize s = deviceTextExtent(font, text);
  // Both sides are rounded up: 13 by 18 pixels at 144 dpi gives 9 by 12 design units.
  return {designCeil(s.cx, dpi_), designCeil(s.cy, dpi_)};
}

int TCanvas::wrappedTextHeight(const TFont& font, const std::wstring& text, int maxWidth) {
  // maxWidth goes down to pixels for the layout, and the wrapped height comes back up to design
  // units.
  return designCeil(deviceWrappedHeight(deviceFont(font), text, designToDevice(maxWidth, dpi_)), dpi_);
}

TSize TCanvas::measureDevice(const TFont& font, const std::wstring& text) {
  // Measures one line: CR and LF are counted as ordinary characters here.
  return {lineWidth(font, text), font.height};
}

int TCanvas::deviceWrappedHeight(const TFont& font, const std::wstring& text, int maxWidth) {
  return static_cast<int>(layoutLines(font, text, maxWidth).size()) * font.height;
}

// Each character becomes a solid box of the font colour, a little smaller than
// its cell, so tests can find where text stands.
void TCanvas::drawText(const TFont& designFont, const std::wstring& rawText, const TRect& rect, unsigned flags) {
  // The font and rectangle are converted to pixels first, and all of the layout below is in
  // pixels.
  const TFont font = deviceFont(designFont);
  const TRect r = deviceRect(rect);
  const std::wstring text = (flags & kTextNoPrefix) ? rawText : stripPrefix(rawText);
  const bool wrap = (flags & kTextWordBreak) && !(flags & kTextSingleLine);
  // kTextSingleLine keeps the whole text as one line, even across CR and LF; a wrap width of 0
  // breaks only at CR and LF.
  std::vector<std::wstring> lines =
      (flags & kTextSingleLine) ? std::vector<std::wstring>{text} : layoutLines(font, text, wrap ? r.width() : 0);
  const int totalH = static_cast<int>(lines.size()) * font.height;
  int y = r.top;
  // Text taller than r gives a negative offset, so centred text starts above r.top and is cut by
  // the clip.
  if (flags & kTextVCenter) y = r.top + (r.height() - totalH) / 2;
  const TColor c = resolveColor(font.color);
  // With kTextNoClip, drawing is bounded only by the current frame's clip, not by r.
  const TRect bounds = (flags & kTextNoClip) ? clip() : r.intersect(clip());
  for (const std::wstring& line : lines) {
    int x = r.left;
    if (flags & kTextCenter) x = r.left + (r.width() - lineWidth(font, line)) / 2;
    for (wchar_t ch : line) {
      const int cw = charWidth(font, ch);
      if (ch != L' ') {
        // Each box is inset one pixel on every side of its cell; spaces paint nothing but still
        // advance x.
        const TRect box = TRect{x + 1, y + 1, x + cw - 1, y + font.height - 1}.intersect(bounds);
        for (int py = box.top; py < box.bottom; ++py)
          for (int px = box.left; px < box.right; ++px) blendPixel(px, py, redOf(c), greenOf(c), blueOf(c), 255);
      }
      x += cw;
    }
    y += font.height;
  }
}

}  // namespace ws::ui
