/*
 * Builds the one-button message box. design places the background, caption, warning icon, message
 * and a proportional, default OK button. The constructor binds those components by name, wires the
 * handlers and runs FormCreate once through onCreate. FormCreate clears the window caption and
 * loads the background, the warning icon and the filled button skin. OK ends the modal loop with
 * kModalResultOk, the close button with kModalResultCancel.
 */
#include "ui/UntMsgBox.h"

#include "ui/DialogParts.h"
#include "ui/EmbeddedPictures.h"

namespace ws::ui {

void TFrmMsgBox::design(TForm& f) {
  setDialogFrame(f, L"FrmMsgBox", 442, 192);
  addBackground(f, 442, 194, true);
  addLabel(f, L"lblCaption", 10, 5, kCaptionHint, yaHei(16, kDialogCaptionColor));
  addImage(f, L"imgIcon", makeBounds(38, 68, 40, 40));
  TLabel& msg = addLabel(f, L"lblMsg", 92, 67, L"", yaHei(16, kColorBlack));
  msg.setWidth(320);
  msg.setWordWrap(true);
  TTextImageButton& ok = addButton(f, L"btnOK", makeBounds(178, 149, 100, 30), L"\u786E\u5B9A", yaHei(16, kColorWhite));
  ok.setProportional(true);
  ok.setDefault(true);
  addCloseButton(f, 402, false);
}

TFrmMsgBox::TFrmMsgBox(TUiContext& ctx, const std::wstring& msg)
    : TCommLangForm(ctx, nullptr, &TFrmMsgBox::design, true),
      imgMain(find<TImage>(L"imgMain")),
      lblCaption(find<TLabel>(L"lblCaption")),
      imgIcon(find<TImage>(L"imgIcon")),
      lblMsg(find<TLabel>(L"lblMsg")),
      btnOK(find<TTextImageButton>(L"btnOK")),
      imgbtnClose(find<TImgBtnEx>(L"imgbtnClose")) {
  onCreate = [this](TComponent* s) { FormCreate(s); };
  onShow = [this](TComponent* s) { FormShow(s); };
  btnOK->onClick = [this](TComponent* s) { btnOKClick(s); };
  imgbtnClose->onClick = [this](TComponent* s) { imgbtnCloseClick(s); };
  lblMsg->setCaption(msg);
  // Called only after every field is bound, since FormCreate dereferences imgMain, imgIcon and
  // btnOK.
  onCreate(this);
}

void TFrmMsgBox::FormCreate(TComponent*) {
  setCaption(L"");
  IResources& r = context().resources;
  loadResourceImage(r, *imgMain, res::kMsgBox, kResourceTypeFile);
  loadResourceImage(r, *imgIcon, res::kIconWarn, kResourceTypeFile);
  loadFilledButton(r, *btnOK);
}

void TFrmMsgBox::btnOKClick(TComponent*) { setModalResult(kModalResultOk); }

void TFrmMsgBox::imgbtnCloseClick(TComponent*) { setModalResult(kModalResultCancel); }

}  // namespace ws::ui
