#pragma once
// A picture control with four looks (normal, hover, pressed, disabled) cut
// from one strip picture, in two sets (the normal and the "new status" look).
#include <array>
#include <cstdint>
#include <functional>

#include "ui/Components.h"

namespace ws::ui {

inline constexpr wchar_t kClassImgBtnEx[] = L"TImgBtnEx";
inline constexpr std::uint32_t CM_MOUSEENTER_ = 0xB013;
inline constexpr std::uint32_t CM_MOUSELEAVE_ = 0xB014;
inline constexpr std::uint32_t WM_LBUTTONDOWN_ = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP_ = 0x0202;

// The raw mouse message the button's own events receive.
struct TWMMouse {
  std::uint32_t msg = 0;
  std::uint32_t keys = 0;
  int x = 0;
  int y = 0;
  std::intptr_t result = 0;
};
using TOnMouseEvent = std::function<void(TWMMouse& msg)>;

class TImgBtnEx : public TImage {
public:
  enum class TAlphaType { atNoAlpha, atAlpha, atAuto };

  explicit TImgBtnEx(TComponent* owner);

  const TPicture& picMultiStatus() const { return picMultiStatus_; }
  void setPicMultiStatus(const TPicture& strip);
  const TPicture& picNewStatus() const { return picNewStatus_; }
  void setPicNewStatus(const TPicture& strip);
  int picSplitNum() const { return picSplitNum_; }
  void setPicSplitNum(int n) { picSplitNum_ = n; }
  TAlphaType picAlpha() const { return picAlpha_; }
  void setPicAlpha(TAlphaType a) { picAlpha_ = a; }
  bool newStatus() const { return newStatus_; }
  void setNewStatus(bool v);
  bool downStatus() const { return downStatus_; }
  void setDownStatus(bool v);
  void setEnabled(bool v) override;

  // The button's own events, given the raw message (they replace the
  // picture control's mouse events of the same names).
  TOnMouseEvent onMouseEnter, onMouseLeave, onMouseDown, onMouseUp;

  // State, for the window system's tests and the gallery.
  bool entered() const { return entered_; }
  bool down() const { return down_; }
  int imgStatus() const { return imgStatus_; }
  const TPicture& normalPic(int set) const { return pic_[set]; }
  const TPicture& hoverPic(int set) const { return picHover_[set]; }
  const TPicture& downPic(int set) const { return picDown_[set]; }
  const TPicture& disabledPic(int set) const { return picDisabled_[set]; }

  TRect focusMarkRect() const override { return {2, 2, width() - 2, height() - 2}; }

  void handleMouseEnter() override;
  void handleMouseLeave() override;
  void handleMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void handleMouseUp(TMouseButton button, TShiftState shift, int x, int y, bool inside) override;

private:
  void splitInto(int set, const TPicture& strip);
  void ensureFrames();
  void show(const TPicture& pic);
  TWMMouse message(std::uint32_t msg, int x = 0, int y = 0) const;

  bool entered_ = false;
  bool down_ = false;
  std::array<TPicture, 2> pic_, picDown_, picHover_, picDisabled_;
  TPicture picMultiStatus_;
  int picSplitNum_ = 4;
  TAlphaType picAlpha_ = TAlphaType::atAuto;
  TPicture picNewStatus_;
  bool newStatus_ = false;
  bool downStatus_ = false;
  int imgStatus_ = 0;
};

}  // namespace ws::ui
