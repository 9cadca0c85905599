/*
 * Implements a windowless push button that draws one of its state pictures, an optional small icon
 * and a centred caption. The normal, over, down and disabled pictures are kept apart. Each mouse
 * event copies one of them into actualBmp_, and paint draws that copy. pictureChanged re-derives
 * size and opacity from that copy. pictureDrawingRect places the picture and keeps its aspect
 * ratio when asked, computing the ratio in extended precision. Mouse and key events reach the
 * caller's handlers before the shown picture changes.
 */
#include "ui/TextImageButton.h"

#include <algorithm>

#if defined(_WIN32) && defined(__i386__)
#include <float.h>
#endif

namespace ws::ui {
namespace {

constexpr int kIconLeft = 10;
constexpr int kIconCaptionGap = 16;

TStripAlpha stripAlpha(TTextImageButton::TAlphaType a) {
  switch (a) {
    case TTextImageButton::TAlphaType::atNoAlpha: return TStripAlpha::Never;
    case TTextImageButton::TAlphaType::atAlpha: return TStripAlpha::Always;
    case TTextImageButton::TAlphaType::atAuto: break;
  }
  return TStripAlpha::ByColorType;
}

int truncExtended(long double v) { return static_cast<int>(v); }

// The ratio's arithmetic runs on the x87 unit with a 64-bit significand. The
// Windows runtime starts threads with the significand cut to 53 bits, which
// would turn 23.99.. into 24; this raises it for the duration of a computation.
class ExtendedPrecision {
public:
#if defined(_WIN32) && defined(__i386__)
  ExtendedPrecision() : saved_(_controlfp(0, 0)) { _controlfp(_PC_64, _MCW_PC); }
  ~ExtendedPrecision() { _controlfp(saved_, _MCW_PC); }

private:
  unsigned int saved_;
#endif
};

}  // namespace

TRect pictureDrawingRect(int w, int h, int cw, int ch, bool stretch, bool proportional) {
  // Scaling happens when stretching, or when proportional and the picture exceeds the client area
  // in either dimension. Otherwise the picture keeps its size and is only centred.
  if (stretch || (proportional && (w > cw || h > ch))) {
    if (proportional && w > 0 && h > 0) {
      [[maybe_unused]] const ExtendedPrecision precision;
      // Held in memory as a 64-bit double: the x87 unit would otherwise keep
      // the quotient in its 80-bit register and 100 / r would come out as 24.
      volatile double r = static_cast<double>(w) / h;
      const long double rx = r;
      // A wide picture is fitted to the client width first, then to the height if it overflows.
      // For 200x48 into 100x30, w becomes 100 and h truncates to 23, which fits, so the result is
      // {0, 3, 100, 26}.
      if (h < w) {
        w = cw;
        h = truncExtended(cw / rx);
        if (h > ch) {
          h = ch;
          w = truncExtended(ch * rx);
        }
      } else {
        h = ch;
        w = truncExtended(ch * rx);
        if (w > cw) {
          w = cw;
          h = truncExtended(cw / rx);
        }
      }
    } else {
      // This branch covers stretching without proportional, or a picture with a zero side: the
      // picture fills the whole client area.
      w = cw;
      h = ch;
    }
  }
  // Integer halving centres the picture. An unscaled picture larger than the area gets a negative
  // offset.
  const int x = (cw - w) / 2;
  const int y = (ch - h) / 2;
  return {x, y, x + w, y + h};
}

TTextImageButton::TTextImageButton(TComponent* owner) : TControl(owner, kClassTextImageButton) {
  TControl::setBounds(0, 0, 75, 25);
  setTabStop(true);
}

void TTextImageButton::setBounds(int left, int top, int width, int height) {
  // With autoSize on and a non-empty normal picture, the requested size is ignored in favour of
  // the picture's size.
  if (autoSize_ && bmp_.width() > 0 && bmp_.height() > 0) {
    width = bmp_.width();
    height = bmp_.height();
  }
  TControl::setBounds(left, top, width, height);
}

void TTextImageButton::setAutoSize(bool v) {
  autoSize_ = v;
  if (v) setBounds(left(), top(), width(), height());
}

void TTextImageButton::setBitmap(const TPicture& pic) {
  bmp_.assign(pic);
  showCopy(bmp_);
  TControl::setBounds(left(), top(), pic.width(), pic.height());
  repaint();
}

void TTextImageButton::setBitmapOver(const TPicture& pic) {
  mOver_.assign(pic);
  repaint();
}

void TTextImageButton::setBitmapDown(const TPicture& pic) {
  mDown_.assign(pic);
  repaint();
}

void TTextImageButton::setBitmapDisabled(const TPicture& pic) {
  bmpDisabled_.assign(pic);
  repaint();
}

void TTextImageButton::setSmallIcon(const TPicture& pic) {
  smallIcon_.assign(pic);
  repaint();
}

void TTextImageButton::setPicMultiStatus(const TPicture& strip) {
  picMultiStatus_.assign(strip);
  TPicture* targets[] = {&bmp_, &mOver_, &mDown_, &bmpDisabled_};
  // The four state pictures are passed as targets in the order normal, over, down, disabled.
  // picSplitNum_ and picAlpha_ are read only here, so they must be set before the strip.
  splitStrip(picMultiStatus_, picSplitNum_, stripAlpha(picAlpha_), targets);
  if (!picMultiStatus_.empty()) showCopy(bmp_);
}

void TTextImageButton::setDownStatus(bool v) {
  downStatus_ = v;
  showCopy(v ? mDown_ : bmp_);
  repaint();
}

void TTextImageButton::setProportional(bool v) {
  proportional_ = v;
  pictureChanged();
}

void TTextImageButton::setStretch(bool v) {
  if (stretch_ == v) return;
  stretch_ = v;
  pictureChanged();
}

void TTextImageButton::setSpacing(int v) {
  spacing_ = v;
  invalidate();
}

void TTextImageButton::pictureChanged() {
  if (autoSize_ && actualBmp_.width() > 0 && actualBmp_.height() > 0)
    TControl::setBounds(left(), top(), actualBmp_.width(), actualBmp_.height());
  const TRect r = drawingRect();
  // Opaque only when the picture has no alpha channel and its drawing rectangle covers the whole
  // client area, such as a stretched picture without alpha.
  opaque_ = !actualBmp_.hasAlphaChannel() && r.left <= 0 && r.top <= 0 && r.right >= width() && r.bottom >= height();
  // While paint runs, drawing_ is set, so changes made during painting queue no further repaint.
  if (!drawing_) invalidate();
}

TRect TTextImageButton::drawingRect() const {
  return pictureDrawingRect(actualBmp_.width(), actualBmp_.height(), width(), height(), stretch_, proportional_);
}

TRect TTextImageButton::captionRect(int tw, int th) const {
  const int top = (height() - th) / 2;
  int left = (width() - tw) / 2;
  // With a small icon, the caption starts no further left than the icon's width plus 16. For
  // example, a 20-wide icon forces left to at least 36.
  if (!smallIcon_.empty() && left < smallIcon_.width() + kIconCaptionGap) left = smallIcon_.width() + kIconCaptionGap;
  return {left, top, left + tw, top + th};
}

void TTextImageButton::paint(TCanvas& canvas) {
  if (actualBmp_.empty()) showCopy(bmp_);
  if (!brushClear_) canvas.fillRect({0, 0, width(), height()}, kColorBtnFace);
  drawing_ = true;
  try {
    // The disabled picture is used only when the button is disabled and such a picture is set. It
    // also resizes the control to that picture.
    if (enabled() || bmpDisabled_.empty()) {
      canvas.drawPicture(downStatus_ ? mDown_ : actualBmp_, drawingRect());
      if (!smallIcon_.empty()) {
        // The icon is centred vertically on the picture, one pixel lower, and never placed above
        // the top.
        const int y = std::max(0, (actualBmp_.height() - smallIcon_.height()) / 2 + 1);
        canvas.drawPicture(smallIcon_, makeBounds(kIconLeft, y, smallIcon_.width(), smallIcon_.height()));
      }
    } else {
      TControl::setBounds(left(), top(), bmpDisabled_.width(), bmpDisabled_.height());
      canvas.drawPicture(bmpDisabled_, makeBounds(0, 0, bmpDisabled_.width(), bmpDisabled_.height()));
    }
    TFont f = font();
    if (!enabled()) f.color = disableFontColor_;
    const TSize extent = canvas.textExtent(f, caption());
    const TRect r = captionRect(extent.cx, extent.cy);
    if (!caption().empty()) {
      brushClear_ = true;
      canvas.drawText(f, caption(), r, kTextCenter | kTextVCenter | kTextSingleLine | kTextNoClip);
    }
  } catch (...) {
    drawing_ = false;
    throw;
  }
  drawing_ = false;
}

void TTextImageButton::handleMouseEnter() {
  if (!enabled()) return;
  if (onMouseEnter) onMouseEnter(this);
  // While down status is set, the down picture wins over the hover picture. Without a hover
  // picture, the shown picture is kept.
  if (!mOver_.empty()) showCopy(downStatus_ ? mDown_ : mOver_);
  repaint();
}

void TTextImageButton::handleMouseLeave() {
  if (!enabled()) return;
  if (onMouseLeave) onMouseLeave(this);
  if (!bmp_.empty()) showCopy(downStatus_ ? mDown_ : bmp_);
  repaint();
}

void TTextImageButton::mouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button != TMouseButton::Left || !enabled()) return;
  if (onMouseDown) onMouseDown(this, button, shift, x, y);
  if (!mDown_.empty()) showCopy(mDown_);
  repaint();
}

void TTextImageButton::mouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button != TMouseButton::Left || !enabled()) return;
  if (onMouseUp) onMouseUp(this, button, shift, x, y);
  if (!mOver_.empty()) showCopy(downStatus_ ? mDown_ : mOver_);
  repaint();
}

void TTextImageButton::click() {
  repaint();
  if (enabled() && onClick) onClick(this);
}

void TTextImageButton::handleKeyDown(std::uint16_t& key, TShiftState shift) {
  if (onKeyDown) onKeyDown(this, key, shift);
}

void TTextImageButton::handleKeyUp(std::uint16_t& key, TShiftState shift) {
  if (onKeyUp) onKeyUp(this, key, shift);
}

}  // namespace ws::ui
