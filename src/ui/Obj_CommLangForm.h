#pragma once
// Borderless installer form: system drop shadow, dragging by the background,
// translation at construction.
#include "ui/CommConst.h"
#include "ui/Obj_CommForm.h"

namespace ws::ui {

inline constexpr std::uint32_t kDwmNcRenderingPolicy = 2;
inline constexpr std::uint32_t kDwmNcRenderingPolicyUseWindowStyle = 0;
inline constexpr int kFirstShadowedPlatformVersion = 6;

class TCommLangForm : public TCommForm {
public:
  // The dialogs' constructor: translated into the context's language, Esc
  // closes, drag handles as asked.
  TCommLangForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design, bool bMouseDownToMoveClient);
  // The framework's plain constructor (the main window): the design only; no
  // translation, no Esc handling, no drag handles until the property is written.
  TCommLangForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design);

  void TranslateManually();
  virtual void DoAfterFormTranslate() {}
  // A form built with the plain constructor, translated once its language is known.
  void translateTo(TLanguage lang);

  bool bMouseDownToMoveClient() const { return FbMouseDownToMoveClient; }
  void setbMouseDownToMoveClient(bool value);
  void MouseDownToMoveClient(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y);

  void createParams(TCreateParams& params) override;
  void createWindowHandle() override;
  void wndProc(TMessage& m) override;
  bool ApplyDwmShadow();

  TLanguage lang() const { return FLang; }
  const std::wstring& ver() const { return FVer; }

private:
  TLanguage FLang = TLanguage::Lang_EN;
  std::wstring FVer;
  bool FbMouseDownToMoveClient = false;
};

}  // namespace ws::ui
