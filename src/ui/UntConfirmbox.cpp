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
    : TCommLangForm(ctx, nullptr, &TFrmConfirmbox::design, true),
      lblCaption(find<TLabel>(L"lblCaption")),
      imgIcon(find<TImage>(L"imgIcon")),
      lblMsg(find<TLabel>(L"lblMsg")),
      btnYes(find<TTextImageButton>(L"btnYes")),
      btnNo(find<TTextImageButton>(L"btnNo")),
      imgBottom(find<TImage>(L"imgBottom")),
      imgLeft(find<TImage>(L"imgLeft")),
      imgRight(find<TImage>(L"imgRight")),
      imgMain(find<TImage>(L"imgMain")),
      imgbtnClose(find<TImgBtnEx>(L"imgbtnClose")),
      FBtnYesDefault(false) {
  onCreate = [this](TComponent* s) { FormCreate(s); };
  onShow = [this](TComponent* s) { FormShow(s); };
  btnYes->onClick = [this](TComponent* s) { btnYesClick(s); };
  btnNo->onClick = [this](TComponent* s) { btnNoClick(s); };
  imgbtnClose->onClick = [this](TComponent* s) { imgbtnCloseClick(s); };
  btnYes->onMouseEnter = [this](TComponent* s) { btnYesMouseEnter(s); };
  btnYes->onMouseLeave = [this](TComponent* s) { btnYesMouseLeave(s); };
  FBtnYesDefault = btnYesDefault;
  lblMsg->setCaption(msg);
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
  loadOutlinedButton(r, *outlined);
  outlined->setFontColor(kColorBlack);
}

void TFrmConfirmbox::btnYesClick(TComponent*) { setModalResult(kModalResultOk); }
void TFrmConfirmbox::btnNoClick(TComponent*) { setModalResult(kModalResultCancel); }
void TFrmConfirmbox::imgbtnCloseClick(TComponent*) { setModalResult(kModalResultCancel); }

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
