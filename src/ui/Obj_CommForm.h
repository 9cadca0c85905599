#pragma once
// Base of the installer's forms: form font, centred position, Esc closes.
#include "ui/Form.h"

namespace ws::ui {

class TCommForm : public TForm {
public:
  // With a design the form is built from it; without one an empty form is
  // created. Then initSettingManual runs.
  TCommForm(TUiContext& ctx, TComponent* owner, const std::wstring& fontName, int fontSize, const TFormDesign& design);
  void initSettingManual(const std::wstring& fontName, int fontSize, bool withDfm);

protected:
  // The framework's plain constructor: design only, none of the settings above.
  struct PlainConstruction {};
  TCommForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design, PlainConstruction);

private:
  void EscKeyPress(TComponent* sender, wchar_t& key);
};

}  // namespace ws::ui
