/*
 * Lays out the install-check question dialog and loads its pictures. design places the components
 * under the names the question dialog base looks up. The constructor then runs FormCreate through
 * onCreate, which loads the background, the question icon and the two button skins. Here the no
 * button is filled and default, and the yes button turns its caption white while hovered.
 */
#include "ui/UntCheckIfInstalled.h"

#include "ui/DialogParts.h"
#include "ui/EmbeddedPictures.h"

namespace ws::ui {

void TFrmCheckIfInstall::design(TForm& f) {
  setDialogFrame(f, L"FrmCheckIfInstall", 440, 192);
  addBackground(f, 440, 192, false);
  addLabel(f, L"lblCaption", 9, 6, kCaptionHint, yaHei(13, kColorBlack));
  addImage(f, L"imgIcon", makeBounds(34, 64, 40, 40));
  TLabel& msg = addLabel(f, L"lblMsg", 99, 64, L"", yaHei(13, kColorBlack));
  msg.setWidth(313);
  msg.setWordWrap(true);
  addButton(f, L"btnYes", makeBounds(181, 148, 100, 30), L"\u6253\u5F00\u8F6F\u4EF6", yaHei(13, kColorBlack));
  addButton(f, L"btnNo", makeBounds(312, 148, 100, 30), L"\u91CD\u65B0\u5B89\u88C5\u8F6F\u4EF6",
            yaHei(13, kColorWhite));
  addShadedEdges(f, 440, 192);
  addCloseButton(f, 400, true);
}

TFrmCheckIfInstall::TFrmCheckIfInstall(TUiContext& ctx, const std::wstring& msg)
    : TQuestionDialog(ctx, &TFrmCheckIfInstall::design, msg) {
  onCreate(this);
}

void TFrmCheckIfInstall::FormCreate(TComponent*) {
  IResources& r = context().resources;
  loadResourceImage(r, *imgMain, res::kMsgBox, kResourceTypeFile);
  loadResourceImage(r, *imgIcon, res::kIconQues, kResourceTypeFile);
  loadOutlinedButton(r, *btnYes);
  loadFilledButton(r, *btnNo);
  btnNo->setDefault(true);
}

void TFrmCheckIfInstall::btnYesMouseEnter(TComponent*) { btnYes->setFontColor(kColorWhite); }
void TFrmCheckIfInstall::btnYesMouseLeave(TComponent*) { btnYes->setFontColor(kColorBlack); }

}  // namespace ws::ui
