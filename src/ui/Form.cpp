#include "ui/Form.h"

namespace ws::ui {

TForm::TForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design)
    : TWinControl(owner, cls::kForm), ctx_(ctx) {
  setColor(kColorBtnFace);
  setBounds(0, 0, 400, 300);
  if (design) design(*this);
}

// The window goes first: it must not reach a form whose controls are gone.
TForm::~TForm() { host_.reset(); }

void TForm::setFormFont(const std::wstring& name, int points) {
  TFont f = font();
  f.name = name;
  f.setSize(points);
  setFont(f);
}

int TForm::showModal() {
  modalResult_ = kModalResultNone;
  modal_ = true;
  try {
    ctx_.windows.runModal(*this);
  } catch (...) {
    modal_ = false;
    throw;
  }
  modal_ = false;
  return modalResult_;
}

void TForm::show() { ctx_.windows.show(*this); }

void TForm::close() {
  if (modal_) {
    modalResult_ = kModalResultCancel;
    return;
  }
  if (onClose) onClose(this);
  if (host_) host_->hide();
}

void TForm::requestClose() {
  if (onCloseRequest) onCloseRequest(this);
  else close();
}

std::wstring TForm::queryEndSession() { return onQueryEndSession ? onQueryEndSession() : std::wstring(); }

void TForm::keyPress(wchar_t& key) {
  if (keyPreview_ && onKeyPress) onKeyPress(this, key);
}

void TForm::createParams(TCreateParams& params) {
  params.style = kStyleClipChildren | kStyleClipSiblings;
  if (borderStyle_ == TBorderStyle::None) params.style |= kStylePopup;
  else params.style |= 0x00CF0000u;  // overlapped window
}

void TForm::wndProc(TMessage& m) {
  if (host_) host_->defaultHandler(m);
}

void TForm::paint(TCanvas& canvas) { TWinControl::paint(canvas); }

void TForm::setBounds(int left, int top, int width, int height) {
  const bool changed = left != this->left() || top != this->top() || width != this->width() || height != this->height();
  TWinControl::setBounds(left, top, width, height);
  if (changed && host_) host_->boundsChanged();
}

}  // namespace ws::ui
