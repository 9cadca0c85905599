#pragma once
// What the two question dialogs share: their components, and the results of
// their buttons ("yes" ends with 1; "no" and the close cross with 2).
#include "ui/ImgBtnEx.h"
#include "ui/Obj_CommLangForm.h"
#include "ui/TextImageButton.h"

namespace ws::ui {

class TQuestionDialog : public TCommLangForm {
public:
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

protected:
  // The derived dialog's constructor finishes its own fields, then calls onCreate.
  TQuestionDialog(TUiContext& ctx, const TFormDesign& design, const std::wstring& msg);

  virtual void FormCreate(TComponent* sender) = 0;
  virtual void btnYesMouseEnter(TComponent* sender) = 0;
  virtual void btnYesMouseLeave(TComponent* sender) = 0;

private:
  void btnYesClick(TComponent* sender);
  void btnNoClick(TComponent* sender);
  void imgbtnCloseClick(TComponent* sender);
};

}  // namespace ws::ui
