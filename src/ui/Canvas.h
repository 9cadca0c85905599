#pragma once
// Drawing surface of a form: a 32-bit back buffer (0xAARRGGBB per pixel, the
// platform's DIB layout) with an origin and a clip stack, so each control paints
// in its own coordinates. Controls draw in design units (96 per inch); the
// canvas has the resolution of its screen and scales every rectangle, font and
// picture to it, so nothing is drawn small and then stretched. Pictures are
// alpha-blended here: at 96 dpi stretched pixel by pixel as designed, on finer
// screens taken from their double-size picture when there is one and
// resampled with a smooth filter. Text goes through virtual functions so the
// Win32 canvas can use the platform's fonts while native tests use fixed
// metrics (each character is half the font height wide, CJK characters as
// wide as the font is high).
#include <cstdint>
#include <string>
#include <vector>

#include "ui/Graphics.h"
#include "ui/Picture.h"

namespace ws::ui {

// Text drawing flags (the platform's DrawText flags with the same values).
enum TTextFlags : unsigned {
  kTextLeft = 0x0,
  kTextCenter = 0x1,
  kTextVCenter = 0x4,
  kTextWordBreak = 0x10,
  kTextSingleLine = 0x20,
  kTextNoClip = 0x100,
  kTextNoPrefix = 0x800,
};

class TCanvas {
public:
  // width x height pixels; externalBits: a buffer of that size owned by the
  // caller (the platform's bitmap), without it the canvas has its own. dpi: the
  // screen's resolution.
  TCanvas(int width, int height, std::uint32_t* externalBits = nullptr, int dpi = kPixelsPerInch);
  virtual ~TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int dpi() const { return dpi_; }
  // The colour (0x00BBGGRR) at a buffer position (in pixels), ignoring origin and clip.
  TColor pixelAt(int x, int y) const;
  std::uint32_t* bits() { return bits_; }
  // A font of design height as drawn on this canvas.
  TFont deviceFont(const TFont& font) const;
  // A rectangle of the current coordinates in pixels of the buffer.
  TRect deviceRect(const TRect& r) const;

  // Enters a child rectangle given in current coordinates: it becomes the new
  // origin and drawing is clipped to it (and to every enclosing rectangle).
  void pushRect(const TRect& r);
  void popRect();

  void fillRect(const TRect& r, TColor color);
  // Alpha-blends the picture stretched into dest.
  void drawPicture(const TPicture& pic, const TRect& dest);
  // The keyboard focus mark: a dotted line around r, each dot the inverse of
  // what lies under it, so it shows on any ground.
  void drawFocusMark(const TRect& r);

  // The text's size in design units (rounded up, so it fits what it measures).
  TSize textExtent(const TFont& font, const std::wstring& text);
  // Height of the text wrapped at maxWidth, in design units.
  int wrappedTextHeight(const TFont& font, const std::wstring& text, int maxWidth);
  // The text's size in pixels of this canvas.
  TSize deviceTextExtent(const TFont& font, const std::wstring& text);
  virtual void drawText(const TFont& font, const std::wstring& text, const TRect& r, unsigned flags);

protected:
  // Height in pixels of the text wrapped at maxWidth pixels, font in pixels.
  virtual int deviceWrappedHeight(const TFont& deviceFont, const std::wstring& text, int maxWidth);
  // Size in pixels, font in pixels.
  virtual TSize measureDevice(const TFont& deviceFont, const std::wstring& text);
  // Current origin (design units) and clip (pixels of the buffer).
  TPoint origin() const { return frames_.back().origin; }
  TRect clip() const { return frames_.back().clip; }
  void blendPixel(int x, int y, int r, int g, int b, int a);
  // Fills a rectangle given in pixels of the buffer, within the clip.
  void fillDevice(const TRect& r, TColor color);

private:
  struct Frame {
    TPoint origin;
    TRect clip;
  };
  int width_;
  int height_;
  int dpi_;
  std::vector<std::uint32_t> own_;
  std::uint32_t* bits_;
  std::vector<Frame> frames_;
};

// Lines of a text as drawn: "&" prefixes removed unless kTextNoPrefix, CR LF
// breaks honoured, words wrapped at maxWidth when wrapping.
std::wstring stripPrefix(const std::wstring& text);

}  // namespace ws::ui
