/*
 * Decodes PNG files with stb_image into 8-bit RGBA, keeping the colour type byte of the file's
 * header. resampled resizes with stb_image_resize and caches up to four sizes in a list that
 * copies share; writing through pixel drops that list. splitStrip cuts a strip into equal frames,
 * cutting its double-size picture the same way first and attaching each part to its frame.
 */
#include "ui/Picture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <memory>

#include "common/AppError.h"
#include "common/TextHelpers.h"

namespace ws::ui {
namespace {

// 8 signature bytes, then the header chunk's length, type, width and height at 4 bytes each, then
// 1 byte of bit depth: the colour type sits at offset 25.
constexpr std::size_t kColorTypeOffset = 25;
constexpr wchar_t kMsgBadPng[] = L"PNG image could not be decoded (%s)";
// Sizes kept per picture: a picture is usually drawn at one size per screen.
constexpr std::size_t kResampledKept = 4;
constexpr int kAlphaChannel = 3;

// The deleter frees stb's buffer on every path, including when raiseError leaves the function.
struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

}  // namespace

TPicture TPicture::blankRgba(int width, int height) {
  TPicture p;
  p.width_ = width;
  p.height_ = height;
  p.colorType_ = kPngRgba;
  p.rgba_.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return p;
}

TPicture TPicture::decodePng(std::span<const std::uint8_t> file) {
  int w = 0, h = 0, channels = 0;
  // Asking for 4 channels makes stb expand gray, palette and RGB files to RGBA; channels receives
  // the file's own count.
  std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(
      file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4));
  // A file of 25 bytes or fewer is rejected even if stb decoded it, because its colour type byte
  // could not be read.
  if (!pixels || file.size() <= kColorTypeOffset || w <= 0 || h <= 0) {
    const char* reason = stbi_failure_reason();
    raiseError(formatMessage(kMsgBadPng, asciiToWide(reason ? reason : "empty")));
  }
  TPicture p;
  p.width_ = w;
  p.height_ = h;
  p.colorType_ = file[kColorTypeOffset];
  p.rgba_.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 4);
  return p;
}

void TPicture::setDoubleSize(TPicture picture) {
  // An empty picture means no double-size picture.
  doubleSize_ = picture.empty() ? nullptr : std::make_shared<const TPicture>(std::move(picture));
}

bool TPicture::operator==(const TPicture& o) const {
  // Two double-size pictures match if they are the same object or both present with equal content;
  // the resample cache is not compared.
  const bool sameDouble = doubleSize_ == o.doubleSize_ ||
                          (doubleSize_ && o.doubleSize_ && *doubleSize_ == *o.doubleSize_);
  return width_ == o.width_ && height_ == o.height_ && colorType_ == o.colorType_ && rgba_ == o.rgba_ && sameDouble;
}

const TPicture& TPicture::resampled(int w, int h) const {
  // The same size returns the picture itself and touches no cache.
  if (w == width_ && h == height_) return *this;
  if (!cache_) cache_ = std::make_shared<std::vector<TPicture>>();
  for (const TPicture& kept : *cache_)
    if (kept.width_ == w && kept.height_ == h) return kept;
  TPicture out = blankRgba(w, h);
  out.colorType_ = colorType_;
  // An empty source or a non-positive size gives a blank picture: fully transparent, with the
  // source's colour type.
  if (!empty() && w > 0 && h > 0) {
    stbir_resize_uint8_srgb(rgba_.data(), width_, height_, 0, out.rgba_.data(), w, h, 0, 4, kAlphaChannel, 0);
  }
  // A full list starts afresh; the reserved room keeps earlier entries in place.
  if (cache_->size() >= kResampledKept) cache_ = std::make_shared<std::vector<TPicture>>();
  // With room for all four entries, push_back never reallocates, so references returned earlier
  // stay valid while the list is kept.
  cache_->reserve(kResampledKept);
  cache_->push_back(std::move(out));
  return cache_->back();
}

bool TPicture::hasAlphaChannel() const {
  // Palette files do not count here; splitStrip checks for them separately.
  return colorType_ == kPngGrayAlpha || colorType_ == kPngRgba;
}

void splitStrip(const TPicture& strip, int frames, TStripAlpha alpha, std::span<TPicture* const> targets) {
  if (strip.empty() || frames < 1 || frames > static_cast<int>(targets.size())) return;
  // For example a strip 103 wide cut into 4 gives frames 25 wide, and columns 100 to 102 are
  // skipped.
  const int fw = strip.width() / frames;
  // An RGB strip has no alpha bytes to copy, whatever the rule says: its
  // frames stay fully transparent.
  const bool stripHasAlpha = strip.colorType() == kPngPalette || strip.hasAlphaChannel();
  const bool copyAlpha = alpha != TStripAlpha::Never && stripHasAlpha;
  std::vector<TPicture> doubles(static_cast<std::size_t>(frames));
  if (const TPicture* big = strip.doubleSize()) {
    std::vector<TPicture*> to;
    for (TPicture& d : doubles) to.push_back(&d);
    // If the double-size strip cannot be cut, its frames stay empty, and setDoubleSize then leaves
    // the frames without one.
    splitStrip(*big, frames, alpha, to);
  }
  for (int i = 0; i < frames; ++i) {
    TPicture frame = TPicture::blankRgba(fw, strip.height());
    for (int y = 0; y < strip.height(); ++y) {
      for (int x = 0; x < fw; ++x) {
        const std::uint8_t* from = strip.pixel(i * fw + x, y);
        std::uint8_t* to = frame.pixel(x, y);
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        // Without alpha the frame's alpha bytes stay at blankRgba's 0.
        if (copyAlpha) to[3] = from[3];
      }
    }
    frame.setDoubleSize(std::move(doubles[static_cast<std::size_t>(i)]));
    // assign copies the frame, so targets share only its double-size picture.
    targets[static_cast<std::size_t>(i)]->assign(frame);
  }
}

}  // namespace ws::ui
