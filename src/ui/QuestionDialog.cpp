/*
 * Binds a question dialog's designed components to its fields by name, wires their events to
 * handlers and puts the message into lblMsg. The yes button ends the modal loop with
 * kModalResultOk. The no button and the close button both end it with kModalResultCancel.
 * FormCreate and the hover handlers are pure virtual, so only the derived dialog can supply them.
 */
#include "ui/QuestionDialog.h"

namespace ws::ui {

TQuestionDialog::TQuestionDialog(TUiContext& ctx, const TFormDesign& design, const std::wstring& msg)
    : TCommLangForm(ctx, nullptr, design, true),
      lblCaption(find<TLabel>(L"lblCaption")),
      imgIcon(find<TImage>(L"imgIcon")),
      lblMsg(find<TLabel>(L"lblMsg")),
      btnYes(find<TTextImageButton>(L"btnYes")),
      btnNo(find<TTextImageButton>(L"btnNo")),
      imgBottom(find<TImage>(L"imgBottom")),
      imgLeft(find<TImage>(L"imgLeft")),
      imgRight(find<TImage>(L"imgRight")),
      imgMain(find<TImage>(L"imgMain")),
      imgbtnClose(find<TImgBtnEx>(L"imgbtnClose")) {
  // onCreate is only assigned here, not called: a virtual call from this constructor would reach
  // the pure FormCreate, not the derived override.
  onCreate = [this](TComponent* s) { FormCreate(s); };
  btnYes->onClick = [this](TComponent* s) { btnYesClick(s); };
  btnNo->onClick = [this](TComponent* s) { btnNoClick(s); };
  imgbtnClose->onClick = [this](TComponent* s) { imgbtnCloseClick(s); };
  btnYes->onMouseEnter = [this](TComponent* s) { btnYesMouseEnter(s); };
  btnYes->onMouseLeave = [this](TComponent* s) { btnYesMouseLeave(s); };
  lblMsg->setCaption(msg);
}

void TQuestionDialog::btnYesClick(TComponent*) { setModalResult(kModalResultOk); }
void TQuestionDialog::btnNoClick(TComponent*) { setModalResult(kModalResultCancel); }
void TQuestionDialog::imgbtnCloseClick(TComponent*) { setModalResult(kModalResultCancel); }

}  // namespace ws::ui
