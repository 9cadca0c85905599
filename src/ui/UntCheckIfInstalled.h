#pragma once
// Offers to open the installed product instead of installing it again.
#include "ui/QuestionDialog.h"

namespace ws::ui {

class TFrmCheckIfInstall : public TQuestionDialog {
public:
  TFrmCheckIfInstall(TUiContext& ctx, const std::wstring& msg);

  static void design(TForm& f);

private:
  void FormCreate(TComponent* sender) override;
  void btnYesMouseEnter(TComponent* sender) override;
  void btnYesMouseLeave(TComponent* sender) override;
};

}  // namespace ws::ui
