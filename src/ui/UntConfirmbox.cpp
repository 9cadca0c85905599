/*
 * Lays out the yes/no confirmation box and styles its buttons by FBtnYesDefault. design supplies
 * the components the base dialog looks up by name. The flag is set in the initializer list before
 * onCreate runs, because FormCreate reads it to choose which button is filled and default.
 * confirmBox shows one box modally and reports whether the result was kModalResultOk.
 */
#include "ui/UntConfirmbox.h"

#include "ui/DialogParts.h"
#include "ui/EmbeddedPictures.h"

namespace ws::ui {

void TFrmConfirmbox::design(TForm& f) {
  setDialogFrame(f, L"FrmConfirmbox", 442, 192);
  addBackground(f, 442, 194, false);
  addLabel(f, L"lblCaption", 9, 6, kCaptionHint, yaHei(16, kDialogCaptionColor));
  addImage(f, L"imgIcon", makeBounds(34, 64, 40, 40));
  TLabel& msg = addLabel(f, L"lblMsg", 99, 60, L"", yaHei(16, kColorBlack));
  msg.setWidth(320);
  msg.setWordWrap(true);
  addButton(f, L"btnYes", makeBounds(181, 148, 100, 30), L"\u662F", yaHei(16, kColorBlack));
  addButton(f, L"btnNo", makeBounds(314, 148, 100, 30), L"\u5426", yaHei(16, kColorWhite));
  addShadedEdges(f, 442, 192);
  addCloseButton(f, 402, false);
}

TFrmConfirmbox::TFrmConfirmbox(TUiContext& ctx, const std::wstring& msg, bool btnYesDefault)
    : TQuestionDialog(ctx, &TFrmConfirmbox::design, msg), FBtnYesDefault(btnYesDefault) {
  onCreate(this);
}

void TFrmConfirmbox::FormCreate(TComponent*) {
  IResources& r = context().resources;
  loadResourceImage(r, *imgMain, res::kMsgBox, kResourceTypeFile);
  loadResourceImage(r, *imgIcon, res::kIconQues, kResourceTypeFile);
  TTextImageButton* filled = FBtnYesDefault ? btnYes : btnNo;
  TTextImageButton* outlined = FBtnYesDefault ? btnNo : btnYes;
  loadFilledButton(r, *filled);
  filled->setFontColor(kColorWhite);
  filled->setDefault(true);
  loadOutlinedButton(r, *outlined);
  outlined->setFontColor(kColorBlack);
}

// Hovering flips the yes caption's colour: black over a filled yes, white over an outlined one.
// Leaving restores the opposite colour.
void TFrmConfirmbox::btnYesMouseEnter(TComponent*) {
  btnYes->setFontColor(FBtnYesDefault ? kColorBlack : kColorWhite);
}

void TFrmConfirmbox::btnYesMouseLeave(TComponent*) {
  btnYes->setFontColor(FBtnYesDefault ? kColorWhite : kColorBlack);
}

bool confirmBox(TUiContext& ctx, const std::wstring& msg, bool btnYesDefault) {
  TFrmConfirmbox box(ctx, msg, btnYesDefault);
  return box.showModal() == kModalResultOk;
}

}  // namespace ws::ui
