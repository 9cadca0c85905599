/*
 * Declares a message box built directly on TCommLangForm rather than the question dialog base. It
 * has its own components bound by name and its own handlers for OK and close.
 */
#pragma once
// The message box: one message, one "确定" button.
#include "ui/ImgBtnEx.h"
#include "ui/Obj_CommLangForm.h"
#include "ui/TextImageButton.h"

namespace ws::ui {

class TFrmMsgBox : public TCommLangForm {
public:
  TFrmMsgBox(TUiContext& ctx, const std::wstring& msg);

  TImage* imgMain;
  TLabel* lblCaption;
  TImage* imgIcon;
  TLabel* lblMsg;
  TTextImageButton* btnOK;
  TImgBtnEx* imgbtnClose;

  static void design(TForm& f);

private:
  void FormCreate(TComponent* sender);
  void FormShow(TComponent* /*sender*/) {}
  void btnOKClick(TComponent* sender);
  void imgbtnCloseClick(TComponent* sender);
};

}  // namespace ws::ui
