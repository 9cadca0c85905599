#pragma once
// A picture object holding one decoded PNG: RGBA pixels plus the PNG colour
// type of the file it came from (the strip splitting looks at it).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ws::ui {

// PNG colour types (IHDR byte 25).
inline constexpr std::uint8_t kPngGray = 0;
inline constexpr std::uint8_t kPngRgb = 2;
inline constexpr std::uint8_t kPngPalette = 3;
inline constexpr std::uint8_t kPngGrayAlpha = 4;
inline constexpr std::uint8_t kPngRgba = 6;

class TPicture {
public:
  TPicture() = default;
  // A blank 8-bit RGBA picture whose alpha is 0 everywhere.
  static TPicture blankRgba(int width, int height);
  // Decodes a whole PNG file; raises the program's error when it is not one.
  static TPicture decodePng(std::span<const std::uint8_t> file);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0; }
  std::uint8_t colorType() const { return colorType_; }
  void setColorType(std::uint8_t type) { colorType_ = type; }
  // The graphic has an alpha channel (what makes the platform draw it transparent).
  bool hasAlphaChannel() const;
  // Assigning copies the graphic; the empty picture clears it.
  void assign(const TPicture& other) { *this = other; }
  void clear() { *this = TPicture(); }

  // The same picture drawn at twice the size, for screens of more than 96
  // dpi; none when the skin has no such picture. Copies share it.
  const TPicture* doubleSize() const { return doubleSize_.get(); }
  void setDoubleSize(TPicture picture);

  // The picture resampled to w x h with a smooth filter (the alpha weighted,
  // the colours blended in linear light); the last few sizes asked for are kept
  // until the picture changes. The reference holds until the next call.
  const TPicture& resampled(int w, int h) const;

  std::uint8_t* pixel(int x, int y) {
    cache_.reset();
    return &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  }
  const std::uint8_t* pixel(int x, int y) const {
    return &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  }
  bool operator==(const TPicture& o) const;

private:
  int width_ = 0;
  int height_ = 0;
  std::uint8_t colorType_ = kPngRgba;
  std::vector<std::uint8_t> rgba_;
  std::shared_ptr<const TPicture> doubleSize_;
  mutable std::shared_ptr<std::vector<TPicture>> cache_;
};

// Whether strip pixels bring their alpha byte along when a strip is cut; a
// strip without an alpha channel (RGB) has none to bring.
enum class TStripAlpha { Never, Always, ByColorType };

// Cuts a strip into `frames` frames of equal width (the remainder columns are
// never used) and copies frame i into targets[i]; targets beyond the frame
// count keep their content. Nothing happens for an empty strip or a frame count
// outside 1..targets.size(). A strip's double-size picture is cut alike, each
// frame taking its part.
void splitStrip(const TPicture& strip, int frames, TStripAlpha alpha, std::span<TPicture* const> targets);

}  // namespace ws::ui
