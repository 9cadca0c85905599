#pragma once
// The yes/no confirmation box, and the free function that asks with it.
#include "ui/ImgBtnEx.h"
#include "ui/Obj_CommLangForm.h"
#include "ui/TextImageButton.h"

namespace ws::ui {

class TFrmConfirmbox : public TCommLangForm {
public:
  // btnYesDefault: "是" is the highlighted (filled) button.
  TFrmConfirmbox(TUiContext& ctx, const std::wstring& msg, bool btnYesDefault);

  TLabel* lblCaption;
  TImage* imgIcon;
  TLabel* lblMsg;
  TTextImageButton* btnYes;
  TTextImageButton* btnNo;
  TImage* imgBottom;
  TImage* imgLeft;
  TImage* imgRight;
  TImage* imgMain;
  TImgBtnEx* imgbtnClose;
  bool FBtnYesDefault;

  static void design(TForm& f);

private:
  void FormCreate(TComponent* sender);
  void FormShow(TComponent* /*sender*/) {}
  void btnYesClick(TComponent* sender);
  void btnNoClick(TComponent* sender);
  void imgbtnCloseClick(TComponent* sender);
  void btnYesMouseEnter(TComponent* sender);
  void btnYesMouseLeave(TComponent* sender);
};

// Shows the confirmation box modally; true exactly when "是" was chosen.
bool confirmBox(TUiContext& ctx, const std::wstring& msg, bool btnYesDefault);

}  // namespace ws::ui
