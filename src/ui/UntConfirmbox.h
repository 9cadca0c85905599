#pragma once
// The yes/no confirmation box, and the free function that asks with it.
#include "ui/QuestionDialog.h"

namespace ws::ui {

class TFrmConfirmbox : public TQuestionDialog {
public:
  // btnYesDefault: "是" is the highlighted (filled) button.
  TFrmConfirmbox(TUiContext& ctx, const std::wstring& msg, bool btnYesDefault);

  bool FBtnYesDefault;

  static void design(TForm& f);

private:
  void FormCreate(TComponent* sender) override;
  void btnYesMouseEnter(TComponent* sender) override;
  void btnYesMouseLeave(TComponent* sender) override;
};

// Shows the confirmation box modally; true exactly when "是" was chosen.
bool confirmBox(TUiContext& ctx, const std::wstring& msg, bool btnYesDefault);

}  // namespace ws::ui
