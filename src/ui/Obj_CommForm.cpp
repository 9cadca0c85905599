/*
 * Sets up the installer's common forms: key preview, screen centring, no auto scroll or auto size,
 * the given font, and Esc closing the form.
 */
#include "ui/Obj_CommForm.h"

namespace ws::ui {

TCommForm::TCommForm(TUiContext& ctx, TComponent* owner, const std::wstring& fontName, int fontSize,
                     const TFormDesign& design)
    : TForm(ctx, owner, design) {
  initSettingManual(fontName, fontSize, static_cast<bool>(design));
}

TCommForm::TCommForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design, PlainConstruction)
    : TForm(ctx, owner, design) {}

void TCommForm::initSettingManual(const std::wstring& fontName, int fontSize, bool /*withDfm*/) {
  setKeyPreview(true);
  // Replaces any key-press handler already assigned. Key preview lets the form see Esc before the
  // focused control does.
  onKeyPress = [this](TComponent* sender, wchar_t& key) { EscKeyPress(sender, key); };
  setPosition(TPosition::ScreenCenter);
  setAutoScroll(false);
  setAutoSizeForm(false);
  setFormFont(fontName, fontSize);
}

void TCommForm::EscKeyPress(TComponent* /*sender*/, wchar_t& key) {
  if (key != kKeyEscape) return;
  close();
  // Zeroing the key stops it from reaching the control as well.
  key = 0;
}

}  // namespace ws::ui
