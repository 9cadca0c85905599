#pragma once
// Offers to open the installed product instead of installing it again.
#include "ui/ImgBtnEx.h"
#include "ui/Obj_CommLangForm.h"
#include "ui/TextImageButton.h"

namespace ws::ui {

class TFrmCheckIfInstall : public TCommLangForm {
public:
  TFrmCheckIfInstall(TUiContext& ctx, const std::wstring& msg);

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

}  // namespace ws::ui
