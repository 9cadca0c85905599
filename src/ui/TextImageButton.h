#pragma once
// A windowless button that draws a state picture, an optional small icon and a
// centred caption.
#include "ui/Components.h"

namespace ws::ui {

inline constexpr wchar_t kClassTextImageButton[] = L"TTextImageButton";

// Where a picture of w x h is drawn in a client area of cw x ch. Scaling keeps
// the aspect ratio when proportional; the ratio's quotients and products are
// evaluated in extended precision before truncation, so 200x48 into 100x30
// gives 100x23, not 100x24.
TRect pictureDrawingRect(int w, int h, int cw, int ch, bool stretch, bool proportional);

class TTextImageButton : public TControl {
public:
  enum class TAlphaType { atAuto, atAlpha, atNoAlpha };

  explicit TTextImageButton(TComponent* owner);

  // The state pictures; callers may replace their content directly, which does
  // not change the picture currently shown.
  TPicture& bitmap() { return bmp_; }
  TPicture& bitmapOver() { return mOver_; }
  TPicture& bitmapDown() { return mDown_; }
  TPicture& bitmapDisabled() { return bmpDisabled_; }
  TPicture& smallIcon() { return smallIcon_; }
  const TPicture& actualBitmap() const { return actualBmp_; }

  void setBitmap(const TPicture& pic);
  void setBitmapOver(const TPicture& pic);
  void setBitmapDown(const TPicture& pic);
  void setBitmapDisabled(const TPicture& pic);
  void setSmallIcon(const TPicture& pic);
  const TPicture& picMultiStatus() const { return picMultiStatus_; }
  void setPicMultiStatus(const TPicture& strip);
  int picSplitNum() const { return picSplitNum_; }
  void setPicSplitNum(int n) { picSplitNum_ = n; }
  TAlphaType picAlpha() const { return picAlpha_; }
  void setPicAlpha(TAlphaType a) { picAlpha_ = a; }
  TColor disableFontColor() const { return disableFontColor_; }
  void setDisableFontColor(TColor c) { disableFontColor_ = c; }
  bool downStatus() const { return downStatus_; }
  void setDownStatus(bool v);
  bool proportional() const { return proportional_; }
  void setProportional(bool v);
  bool stretch() const { return stretch_; }
  void setStretch(bool v);
  int spacing() const { return spacing_; }
  void setSpacing(int v);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool v);
  bool showHint() const { return showHint_; }
  void setShowHint(bool v) { showHint_ = v; }
  // Whether the last paint covered the whole control with its picture.
  bool opaque() const { return opaque_; }

  TKeyEvent onKeyDown, onKeyUp;

  // The rectangle the current picture is drawn in.
  TRect drawingRect() const;
  // The caption's rectangle for a text extent of tw x th.
  TRect captionRect(int tw, int th) const;

  void setBounds(int left, int top, int width, int height) override;
  void paint(TCanvas& canvas) override;
  void click() override;
  void handleMouseEnter() override;
  void handleMouseLeave() override;
  void handleKeyDown(std::uint16_t& key, TShiftState shift) override;
  void handleKeyUp(std::uint16_t& key, TShiftState shift) override;
  TAccessibleRole accessibleRole() const override { return TAccessibleRole::PushButton; }
  // Inside the button's picture, like the platform's buttons.
  TRect focusMarkRect() const override { return {3, 3, width() - 3, height() - 3}; }

protected:
  void mouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void mouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
  void showCopy(const TPicture& pic) { actualBmp_.assign(pic); }
  void pictureChanged();

  TPicture mOver_, mDown_, bmp_, bmpDisabled_, picMultiStatus_;
  int picSplitNum_ = 4;
  TAlphaType picAlpha_ = TAlphaType::atAuto;
  TPicture actualBmp_, smallIcon_;
  int spacing_ = 4;
  bool stretch_ = false, proportional_ = false, drawing_ = false;
  TColor disableFontColor_ = kColorBlack;
  bool downStatus_ = false;
  bool autoSize_ = false, showHint_ = true, opaque_ = false;
  // The canvas brush: solid button face until the first caption is drawn, clear afterwards.
  bool brushClear_ = false;
};

}  // namespace ws::ui
