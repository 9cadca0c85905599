/*
 * Makes a picture control behave as a button. Each of two strips is cut into frames: the
 * multi-status strip fills set 0 and the new-status strip fills set 1, and imgStatus_ picks the
 * set to show. The mouse handlers swap the shown frame and then fire the button's own events with
 * a message built by message(). While downStatus_ latches the pressed look, enter, leave and
 * release change nothing.
 */
#include "ui/ImgBtnEx.h"

namespace ws::ui {
namespace {

// Only Never differs in effect: splitStrip copies alpha for Always and ByColorType alike, whenever
// the strip's colour type carries alpha.
TStripAlpha stripAlpha(TImgBtnEx::TAlphaType a) {
  switch (a) {
    case TImgBtnEx::TAlphaType::atNoAlpha: return TStripAlpha::Never;
    case TImgBtnEx::TAlphaType::atAlpha: return TStripAlpha::Always;
    case TImgBtnEx::TAlphaType::atAuto: break;
  }
  return TStripAlpha::ByColorType;
}

}  // namespace

TImgBtnEx::TImgBtnEx(TComponent* owner) : TImage(owner, kClassImgBtnEx) { setTabStop(true); }

// Keys and result are always 0; enter and leave messages carry coordinates 0,0.
TWMMouse TImgBtnEx::message(std::uint32_t msg, int x, int y) const { return TWMMouse{msg, 0, x, y, 0}; }

void TImgBtnEx::show(const TPicture& pic) { setPicture(pic); }

void TImgBtnEx::splitInto(int set, const TPicture& strip) {
  // The target order fixes each frame's role: frame 0 normal, 1 hover, 2 pressed, 3 disabled. With
  // picSplitNum_ at 3 the disabled frame keeps its old content, and a count outside 1..4 cuts
  // nothing.
  TPicture* targets[] = {&pic_[set], &picHover_[set], &picDown_[set], &picDisabled_[set]};
  splitStrip(strip, picSplitNum_, stripAlpha(picAlpha_), targets);
}

void TImgBtnEx::ensureFrames() {
  // Cuts a set's strip only the first time that set is needed, so a strip stored before its set is
  // shown is still used.
  if (imgStatus_ == 0 && pic_[0].empty()) splitInto(0, picMultiStatus_);
  if (imgStatus_ == 1 && pic_[1].empty()) splitInto(1, picNewStatus_);
}

void TImgBtnEx::setPicMultiStatus(const TPicture& strip) {
  picMultiStatus_.assign(strip);
  // Assigning a strip switches to its set, whatever newStatus_ says.
  imgStatus_ = 0;
  splitInto(0, picMultiStatus_);
  show(pic_[0]);
}

void TImgBtnEx::setPicNewStatus(const TPicture& strip) {
  picNewStatus_.assign(strip);
  imgStatus_ = 1;
  splitInto(1, picNewStatus_);
  show(pic_[1]);
}

void TImgBtnEx::setNewStatus(bool v) {
  newStatus_ = v;
  imgStatus_ = v ? 1 : 0;
  ensureFrames();
  // Keeps the latched pressed look across a switch of set.
  if (!pic_[imgStatus_].empty()) show(downStatus_ ? picDown_[imgStatus_] : pic_[imgStatus_]);
}

void TImgBtnEx::setDownStatus(bool v) {
  downStatus_ = v;
  // Without frames only the flag is stored; the look and entered_ stay as they are.
  if (pic_[imgStatus_].empty()) return;
  entered_ = false;
  if (v) {
    down_ = true;
    show(picDown_[imgStatus_]);
  } else {
    show(pic_[imgStatus_]);
  }
  invalidate();
}

void TImgBtnEx::setEnabled(bool v) {
  ensureFrames();
  // Falls back to the normal frame when the current set has no disabled frame.
  if (!v && !picDisabled_[imgStatus_].empty()) {
    show(picDisabled_[imgStatus_]);
  } else if (!pic_[imgStatus_].empty()) {
    // A button without frames keeps the picture it was given.
    show(pic_[imgStatus_]);
  }
  // Any hover or press in progress is forgotten, so re-enabling starts from the plain look.
  down_ = false;
  entered_ = false;
  invalidate();
  TImage::setEnabled(v);
}

void TImgBtnEx::handleMouseEnter() {
  // While latched down, hovering neither changes the look nor fires the event.
  if (!enabled() || downStatus_) return;
  entered_ = true;
  ensureFrames();
  // Re-entering with the left button still held (down_) shows the pressed frame instead of hover.
  if (!pic_[imgStatus_].empty()) show(down_ ? picDown_[imgStatus_] : picHover_[imgStatus_]);
  TWMMouse m = message(CM_MOUSEENTER_);
  if (onMouseEnter) onMouseEnter(m);
}

void TImgBtnEx::handleMouseLeave() {
  if (!enabled() || downStatus_) return;
  entered_ = false;
  if (!pic_[imgStatus_].empty()) show(pic_[imgStatus_]);
  TWMMouse m = message(CM_MOUSELEAVE_);
  if (onMouseLeave) onMouseLeave(m);
}

void TImgBtnEx::handleMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The picture control's own handling runs first, for every button and state.
  TImage::handleMouseDown(button, shift, x, y);
  if (button != TMouseButton::Left || !enabled()) return;
  down_ = true;
  // The pressed frame shows only while the pointer is over the button.
  if (entered_ && !picDown_[imgStatus_].empty()) show(picDown_[imgStatus_]);
  TWMMouse m = message(WM_LBUTTONDOWN_, x, y);
  if (onMouseDown) onMouseDown(m);
}

void TImgBtnEx::handleMouseUp(TMouseButton button, TShiftState shift, int x, int y, bool inside) {
  TImage::handleMouseUp(button, shift, x, y, inside);
  if (button != TMouseButton::Left || !enabled() || downStatus_) return;
  down_ = false;
  // Releasing over the button returns to the hover frame, not the normal one.
  if (entered_ && !picHover_[imgStatus_].empty()) show(picHover_[imgStatus_]);
  TWMMouse m = message(WM_LBUTTONUP_, x, y);
  if (onMouseUp) onMouseUp(m);
}

}  // namespace ws::ui
