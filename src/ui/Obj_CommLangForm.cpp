/*
 * Adds to the common form language translation at construction, dragging the window by its
 * background, and a drop shadow. Below platform version 6 the shadow comes from window and class
 * styles. From version 6 on it comes from the desktop window manager, and is reapplied whenever
 * composition or non-client rendering changes.
 */
#include "ui/Obj_CommLangForm.h"

#include "ui/Obj_TransLang.h"

namespace ws::ui {

TCommLangForm::TCommLangForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design,
                             bool bMouseDownToMoveClient)
    : TCommForm(ctx, owner, languageInfo(ctx.language).fontName, languageInfo(ctx.language).fontSize, design),
      FLang(ctx.language) {
  // Runs after the base constructor has already set the language's font; translation sets it again
  // and replaces the texts.
  TranslateManually();
  setbMouseDownToMoveClient(bMouseDownToMoveClient);
}

TCommLangForm::TCommLangForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design)
    : TCommForm(ctx, owner, design, PlainConstruction{}) {}

void TCommLangForm::TranslateManually() {
  {
    // The engine is scoped so that it is destroyed before the hook runs. No message table is
    // loaded and the form text is read unencrypted.
    TTransLang engine(context().resources, FVer, FLang, false, false);
    engine.TransFormLang(*this, true);
  }
  DoAfterFormTranslate();
}

void TCommLangForm::translateTo(TLanguage lang) {
  FLang = lang;
  TranslateManually();
}

void TCommLangForm::setbMouseDownToMoveClient(bool value) {
  FbMouseDownToMoveClient = value;
  TMouseEvent handler;
  if (value) {
    handler = [this](TComponent* s, TMouseButton b, TShiftState sh, int x, int y) { MouseDownToMoveClient(s, b, sh, x, y); };
  }
  onMouseDown = handler;
  // Only components the form owns are visited. Images and labels get the handler only when they
  // have no click handler, panels only when they have no mouse-down handler yet, and group boxes
  // always.
  for (const auto& owned : components()) {
    auto* c = dynamic_cast<TControl*>(owned.get());
    if (!c) continue;
    const std::wstring& cls = c->className();
    if (cls == cls::kImage || cls == cls::kLabel) {
      if (!c->onClick) c->onMouseDown = handler;
    } else if (cls == cls::kPanel) {
      if (!c->onMouseDown) c->onMouseDown = handler;
    } else if (cls == cls::kGroupBox) {
      c->onMouseDown = handler;
    }
  }
}

// Any mouse button starts the move.
void TCommLangForm::MouseDownToMoveClient(TComponent*, TMouseButton, TShiftState, int, int) {
  if (!host()) return;
  // Releasing capture first lets the system drag-move command take over the mouse. The window then
  // follows it until the button is released.
  host()->releaseCapture();
  host()->sendMessage(WM_SYSCOMMAND_, kSysCommandDragMove, 0);
}

void TCommLangForm::createParams(TCreateParams& params) {
  TCommForm::createParams(params);
  if (context().windows.platformMajorVersion() < kFirstShadowedPlatformVersion) {
    // Older platforms get their shadow from the class style on a popup window.
    params.style = kStylePopup;
    params.classStyle |= kClassStyleDropShadow;
  }
}

void TCommLangForm::createWindowHandle() {
  TCommForm::createWindowHandle();
  if (borderStyle() == TBorderStyle::None &&
      context().windows.platformMajorVersion() >= kFirstShadowedPlatformVersion)
    ApplyDwmShadow();
}

bool TCommLangForm::ApplyDwmShadow() {
  if (context().windows.platformMajorVersion() < kFirstShadowedPlatformVersion || !host()) return false;
  IDesktopWindowManager& dwm = context().windows.dwm();
  // A negative result from any call counts as failure and leaves the shadow off.
  if (dwm.setWindowAttribute(host()->handle(), kDwmNcRenderingPolicy, kDwmNcRenderingPolicyUseWindowStyle) < 0)
    return false;
  bool enabled = false;
  if (dwm.isCompositionEnabled(enabled) < 0 || !enabled) return false;
  // Extending the frame into the client area by one unit lets the window manager draw its shadow
  // around a borderless window.
  return dwm.extendFrameIntoClientArea(host()->handle(), 0, 0, 0, 1) >= 0;
}

void TCommLangForm::wndProc(TMessage& m) {
  // The message is consumed only when the shadow could be applied; otherwise the base form handles
  // it.
  if ((m.msg == WM_DWMCOMPOSITIONCHANGED_ || m.msg == WM_DWMNCRENDERINGCHANGED_) && ApplyDwmShadow()) {
    m.result = 0;
    return;
  }
  TCommForm::wndProc(m);
}

}  // namespace ws::ui
