#pragma once
// Drawing surface of a form: a 32-bit back buffer (0xAARRGGBB per pixel, the
// platform's DIB layout) with an origin and a clip stack, so each control paints
// in its own coordinates. Pictures are alpha-blended and stretched here; text
// goes through virtual functions so the Win32 canvas can use the platform's
// fonts while native tests use fixed metrics (each character is half the font
// height wide, CJK characters as wide as the font is high).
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
  // externalBits: a buffer of width x height pixels owned by the caller (the
  // platform's bitmap); without it the canvas has its own.
  TCanvas(int width, int height, std::uint32_t* externalBits = nullptr);
  virtual ~TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // The colour (0x00BBGGRR) at a buffer position, ignoring origin and clip.
  TColor pixelAt(int x, int y) const;
  std::uint32_t* bits() { return bits_; }

  // Enters a child rectangle given in current coordinates: it becomes the new
  // origin and drawing is clipped to it (and to every enclosing rectangle).
  void pushRect(const TRect& r);
  void popRect();

  void fillRect(const TRect& r, TColor color);
  // Alpha-blends the picture stretched into dest (nearest neighbour).
  void drawPicture(const TPicture& pic, const TRect& dest);

  virtual TSize textExtent(const TFont& font, const std::wstring& text);
  // Height of the text wrapped at maxWidth.
  virtual int wrappedTextHeight(const TFont& font, const std::wstring& text, int maxWidth);
  virtual void drawText(const TFont& font, const std::wstring& text, const TRect& r, unsigned flags);

protected:
  // Current origin and clip in buffer coordinates.
  TPoint origin() const { return frames_.back().origin; }
  TRect clip() const { return frames_.back().clip; }
  void blendPixel(int x, int y, int r, int g, int b, int a);

private:
  struct Frame {
    TPoint origin;
    TRect clip;
  };
  int width_;
  int height_;
  std::vector<std::uint32_t> own_;
  std::uint32_t* bits_;
  std::vector<Frame> frames_;
};

// Lines of a text as drawn: "&" prefixes removed unless kTextNoPrefix, CR LF
// breaks honoured, words wrapped at maxWidth when wrapping.
std::wstring stripPrefix(const std::wstring& text);

}  // namespace ws::ui
