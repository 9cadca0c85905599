/*
 * A form builds its controls from its design function when it is constructed. It reaches the
 * screen through the window system, which attaches an IFormHost that the form then owns. showModal
 * hands control to runModal until the modal result is set, and closing a modal form only sets the
 * cancel result. The focus is a remembered control that is checked against canTakeFocus each time
 * it is read, with the default button as a fallback. tabStops, moveFocus, dialogKey and
 * accessibleElements all walk the same control tree.
 */
#include "ui/Form.h"

#include <algorithm>

namespace ws::ui {
namespace {

// Every control owned by the component or by what it owns, in creation order.
void collectControls(const TComponent& owner, std::vector<TControl*>& out) {
  // The walk is depth-first in the order components() lists them, and each component comes before
  // its own components.
  for (const auto& c : owner.components()) {
    if (auto* control = dynamic_cast<TControl*>(c.get())) out.push_back(control);
    collectControls(*c, out);
  }
}

}  // namespace

// The button-face colour and the 400 x 300 size are set before the design runs, so the description
// can override them. An empty design function leaves the defaults in place.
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

// The result is reset first so that an earlier result cannot end the new run at once. modal_ is
// cleared on return and also when runModal throws, so afterwards close() hides the form again
// instead of only setting a result.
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

// A modal form only gets the cancel result, which ends runModal, and onClose is not called. A form
// that is not modal calls onClose and then hides its window if it has one.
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

// A borderless form gets a popup window, and every other border style gets the overlapped style.
// Both kinds clip their children and siblings.
void TForm::createParams(TCreateParams& params) {
  params.style = kStyleClipChildren | kStyleClipSiblings;
  if (borderStyle_ == TBorderStyle::None) params.style |= kStylePopup;
  else params.style |= 0x00CF0000u;  // overlapped window
}

// Without a host, the message is dropped.
void TForm::wndProc(TMessage& m) {
  if (host_) host_->defaultHandler(m);
}

// The form draws the focus mark only for a control that is not windowed. formOrigin moves the
// control's own mark rectangle into the form's coordinates.
void TForm::paint(TCanvas& canvas) {
  TWinControl::paint(canvas);
  TControl* focused = focusMarkShown_ ? focusedControl() : nullptr;
  if (!focused || focused->isWindowed()) return;
  const TPoint o = focused->formOrigin();
  canvas.drawFocusMark(focused->focusMarkRect().offset(o.x, o.y));
}

// stable_sort keeps the collection order among equal tab orders. For example, two controls that
// both have tab order 0 stay in the order they were created.
std::vector<TControl*> TForm::tabStops() {
  std::vector<TControl*> all;
  collectControls(*this, all);
  std::vector<TControl*> stops;
  for (TControl* c : all)
    if (canTakeFocus(c)) stops.push_back(c);
  std::stable_sort(stops.begin(), stops.end(),
                   [](const TControl* a, const TControl* b) { return a->tabOrder() < b->tabOrder(); });
  return stops;
}

// A control outside the client area, even by a single pixel short of overlap, is not reachable.
// The form itself and controls belonging to another form are rejected too.
bool TForm::canTakeFocus(TControl* c) {
  if (!c || c == this || !c->tabStop() || !c->enabled() || !c->showing() || c->form() != this) return false;
  const TPoint o = c->formOrigin();
  return !makeBounds(o.x, o.y, c->width(), c->height()).intersect(clientRect()).empty();
}

// A stale focus (now disabled or hidden) is not cleared but passed over. It returns once the
// control can take the focus again. The fallback is the first default button in tab order.
TControl* TForm::focusedControl() {
  if (canTakeFocus(focused_)) return focused_;
  for (TControl* c : tabStops())
    if (c->isDefault()) return c;
  return nullptr;
}

// moved is compared against focusedControl() before focused_ changes, so confirming the default
// button that is already shown as focused does not notify the host. A windowed control always
// notifies the host so that its window takes the keyboard.
void TForm::setFocusedControl(TControl* control) {
  if (!canTakeFocus(control)) return;
  const bool moved = control != focusedControl();
  focused_ = control;
  if (!host()) return;
  if (moved || control->isWindowed()) host()->focusChanged(*control);
  invalidate();
}

// Moving wraps around the stops. With 3 stops, forward from index 2 gives (2+1)%3 = 0, and
// backward from 0 gives (0+3-1)%3 = 2. Adding size() keeps the unsigned value from going below
// zero.
void TForm::moveFocus(bool forward) {
  const std::vector<TControl*> stops = tabStops();
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), focusedControl());
  std::size_t i = 0;
  if (at != stops.end()) {
    i = static_cast<std::size_t>(at - stops.begin());
    i = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
  } else if (!forward) {
    i = stops.size() - 1;  // without a focus, Tab starts at the first stop and Shift+Tab at the last
  }
  focusMarkShown_ = true;
  setFocusedControl(stops[i]);
  invalidate();
}

// A held Enter or Space presses only once, because a repeat is consumed without pressing.
bool TForm::dialogKey(std::uint16_t key, TShiftState shift, bool repeat) {
  TControl* focused = focusedControl();
  switch (key) {
    case kVkTab:
      moveFocus((shift & kShiftShift) == 0);
      return true;
    case kVkReturn: {
      if (repeat) return true;
      TControl* target = focused && !focused->isWindowed() ? focused : nullptr;
      if (!target) {
        // This loop runs only when there is no focus or a windowed control has it. The last
        // default button found wins.
        for (TControl* c : tabStops())
          if (c->isDefault()) target = c;
      }
      if (target) target->press();
      return true;
    }
    case kVkSpace:
      // Returning false lets the key go on to a windowed control, such as a space typed into an
      // edit.
      if (!focused || focused->isWindowed()) return false;
      if (!repeat) focused->press();
      return true;
    default: return false;
  }
}

// The visibility rules mirror canTakeFocus, but tabStop and enabled are not required. This means
// disabled controls and controls that are not tab stops are still listed, with focusable and
// enabled reporting them.
std::vector<TAccessibleElement> TForm::accessibleElements() {
  std::vector<TControl*> all;
  collectControls(*this, all);
  TControl* focused = focusedControl();
  std::vector<TAccessibleElement> out;
  for (TControl* c : all) {
    const TAccessibleRole role = c->accessibleRole();
    if (role == TAccessibleRole::None || !c->showing() || c->form() != this) continue;
    const TPoint o = c->formOrigin();
    const TRect bounds = makeBounds(o.x, o.y, c->width(), c->height());
    if (bounds.intersect(clientRect()).empty()) continue;
    TAccessibleElement e;
    e.control = c;
    e.role = role;
    e.name = c->accessibleName();
    if (e.name.empty() && role == TAccessibleRole::StaticText) continue;  // an empty label says nothing
    e.value = c->accessibleValue();
    e.bounds = bounds;
    e.focusable = canTakeFocus(c);
    e.focused = c == focused;
    e.enabled = c->enabled();
    e.isDefault = c->isDefault();
    out.push_back(std::move(e));
  }
  return out;
}

// The host is told only when a value actually changed, and only after the base class has stored
// the new bounds.
void TForm::setBounds(int left, int top, int width, int height) {
  const bool changed = left != this->left() || top != this->top() || width != this->width() || height != this->height();
  TWinControl::setBounds(left, top, width, height);
  if (changed && host_) host_->boundsChanged();
}

}  // namespace ws::ui
