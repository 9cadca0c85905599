/*
 * Implements two trees for components. Ownership holds created components and destroys them
 * last-first; parenting keeps each control in a container's child list, which drives painting,
 * hit-testing, top alignment and font inheritance. Controls have no windows of their own, so
 * invalidation, repaint and edit or progress changes reach the window system only through the host
 * of the TForm at the root of the parent chain. Timers find their form through the owner chain
 * instead. Anything without a form or host is silently not forwarded. Published properties are
 * answered by name: each class checks its own names, then defers to its base.
 */
#include "ui/Components.h"

#include <algorithm>

#include "ui/Form.h"

namespace ws::ui {

// ---- TComponent ----

TComponent::TComponent(TComponent* owner, std::wstring className)
    : owner_(owner), className_(std::move(className)) {}

// Popping from the back destroys components in reverse creation order, which clear() would not
// guarantee.
TComponent::~TComponent() {
  // Later components may refer to earlier ones (children to parents).
  while (!owned_.empty()) owned_.pop_back();
}

// Only directly owned components are searched, not theirs. On duplicate names the earliest created
// wins. No match gives nullptr.
TComponent* TComponent::findComponent(const std::wstring& name) const {
  for (const auto& c : owned_)
    if (c->name() == name) return c.get();
  return nullptr;
}

// These defaults let any component be queried by name and answer "no such property".
bool TComponent::getTextProperty(const std::wstring&, std::wstring&) const { return false; }
bool TComponent::setTextProperty(const std::wstring&, const std::wstring&) { return false; }
std::optional<int> TComponent::intProperty(const std::wstring&) const { return std::nullopt; }
bool TComponent::setIntProperty(const std::wstring&, int) { return false; }

// ---- TControl ----

TControl::TControl(TComponent* owner, std::wstring className) : TComponent(owner, std::move(className)) {}

// Leaving the parent's child list here keeps the parent from painting or hit-testing a destroyed
// control.
TControl::~TControl() { setParent(nullptr); }

void TControl::setParent(TWinControl* parent) {
  // Returning early keeps a re-parent to the same container from appending a second entry.
  if (parent_ == parent) return;
  if (parent_) {
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The old parent is invalidated so the area the control left gets repainted.
    parent_->invalidate();
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    // A control that follows its parent's font takes the new parent's font at once; one with its
    // own font keeps it.
    if (parentFont_) font_ = parent_->font();
    // This runs after parent_ is set, so form() finds the new form's host.
    invalidate();
  }
}

// For a control not yet placed in a container, the root is the control itself, so the result is
// null unless it is a form.
TForm* TControl::form() {
  TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TForm*>(c);
}

// The root's own position is left out because the root is the form. Example: a label at (5,7) in a
// panel at (10,20) on the form gives (15,27).
TPoint TControl::formOrigin() const {
  TPoint p{0, 0};
  for (const TControl* c = this; c && c->parent_; c = c->parent_) {
    p.x += c->left_;
    p.y += c->top_;
  }
  return p;
}

void TControl::setBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // Invalidating before and after the change covers both the old and the new area.
  invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  invalidate();
}

void TControl::setVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  invalidate();
}

void TControl::setEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  invalidate();
}

void TControl::setAlign(TAlign a) {
  align_ = a;
  // The parent's layout reruns even when the value is unchanged.
  if (parent_) parent_->alignControls();
}

void TControl::setColor(TColor c) {
  color_ = c;
  invalidate();
}

// An explicit font clears parentFont, so later parent font changes no longer overwrite it.
// Children that follow this control get the font.
void TControl::setFont(const TFont& f) {
  font_ = f;
  parentFont_ = false;
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->propagateFont();
  invalidate();
}

// Because this goes through setFont, changing one attribute also stops the control from following
// its parent's font.
void TControl::setFontColor(TColor c) {
  TFont f = font_;
  f.color = c;
  setFont(f);
}

void TControl::setFontName(const std::wstring& name) {
  TFont f = font_;
  f.name = name;
  setFont(f);
}

void TControl::setParentFont(bool v) {
  parentFont_ = v;
  // Without a parent the current font stays until setParent copies the parent's font.
  if (v && parent_) inheritFont(parent_->font());
}

// Unlike setFont, parentFont stays set, so the control keeps following changes from above.
// Windowed controls pass the font on down.
void TControl::inheritFont(const TFont& f) {
  font_ = f;
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->propagateFont();
  invalidate();
}

void TControl::setCaption(const std::wstring& text) {
  if (caption_ == text) return;
  caption_ = text;
  textChanged();
}

// The walk fails on any hidden control up the chain. It also fails on any link whose parent is a
// page control showing a different page. Example: a visible label on an inactive tab sheet is not
// showing.
bool TControl::showing() const {
  for (const TControl* c = this; c; c = c->parent()) {
    if (!c->visible()) return false;
    if (auto* pages = dynamic_cast<const TPageControl*>(c->parent()); pages && pages->activePage() != c) return false;
  }
  return true;
}

// The hint wins when non-empty; otherwise the caption is passed through stripPrefix.
std::wstring TControl::accessibleName() const { return hint_.empty() ? stripPrefix(caption_) : hint_; }

// With a click handler the click runs directly. Otherwise a left press and release at (0,0),
// reported as inside, drives the control's mouse logic, and click() still runs through
// handleMouseUp.
void TControl::press() {
  if (!enabled()) return;
  if (onClick) {
    click();
    return;
  }
  handleMouseDown(TMouseButton::Left, 0, 0, 0);
  handleMouseUp(TMouseButton::Left, 0, 0, 0, true);
}

void TControl::invalidate() {
  // Without a form or a hosted form, nothing is queued and the change shows only at the next full
  // paint.
  if (TForm* f = form(); f && f->host()) f->host()->invalidate();
}

void TControl::repaint() {
  if (TForm* f = form(); f && f->host()) f->host()->paintNow();
}

// A disabled control gets no mouse messages; they go to its parent.
void TControl::handleMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!enabled()) return;
  // clicking_ records that the left press began on this control; a release counts as a click only
  // after such a press.
  if (button == TMouseButton::Left) clicking_ = true;
  mouseDown(button, shift, x, y);
}

void TControl::handleMouseUp(TMouseButton button, TShiftState shift, int x, int y, bool inside) {
  if (!enabled()) return;
  if (button == TMouseButton::Left && clicking_) {
    // The flag clears on every left release, inside or not. A press dragged outside and released
    // then gives no click, and neither does a later stray release.
    clicking_ = false;
    if (inside) click();
  }
  mouseUp(button, shift, x, y);
}

void TControl::handleMouseEnter() {
  if (onMouseEnter) onMouseEnter(this);
}

void TControl::handleMouseLeave() {
  if (onMouseLeave) onMouseLeave(this);
}

void TControl::mouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (onMouseDown) onMouseDown(this, button, shift, x, y);
}

void TControl::mouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (onMouseUp) onMouseUp(this, button, shift, x, y);
}

void TControl::click() {
  if (onClick) onClick(this);
}

bool TControl::getTextProperty(const std::wstring& name, std::wstring& value) const {
  // Classes whose hasCaption is false publish no Caption here. Hint is answered whatever
  // hasCaption says.
  if (name == prop::kCaption && hasCaption()) {
    value = caption_;
    return true;
  }
  if (name == prop::kHint) {
    value = hint_;
    return true;
  }
  return false;
}

bool TControl::setTextProperty(const std::wstring& name, const std::wstring& value) {
  if (name == prop::kCaption && hasCaption()) {
    // Caption goes through setCaption so textChanged runs. Hint is stored with no repaint.
    setCaption(value);
    return true;
  }
  if (name == prop::kHint) {
    hint_ = value;
    return true;
  }
  return false;
}

std::optional<int> TControl::intProperty(const std::wstring& name) const {
  if (name == prop::kLeft) return left_;
  if (name == prop::kTop) return top_;
  if (name == prop::kWidth) return width_;
  if (name == prop::kHeight) return height_;
  return std::nullopt;
}

bool TControl::setIntProperty(const std::wstring& name, int value) {
  // Each value goes through setBounds, so a change repaints. Unknown names change nothing and
  // return false.
  if (name == prop::kLeft) setLeft(value);
  else if (name == prop::kTop) setTop(value);
  else if (name == prop::kWidth) setWidth(value);
  else if (name == prop::kHeight) setHeight(value);
  else return false;
  return true;
}

// ---- TWinControl ----

TWinControl::~TWinControl() {
  // With parent_ cleared, a child destroyed later returns early from setParent(nullptr) instead of
  // touching this destroyed list.
  for (TControl* c : children_) c->parent_ = nullptr;
  children_.clear();
}

TControl* TWinControl::controlAt(TPoint p, bool enabledOnly) {
  // Children are scanned from the back, so the last-added control under the point wins. That
  // matches paintChildren drawing later children on top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    TControl* c = *it;
    if (!showsChild(*c) || (enabledOnly && !c->enabled())) continue;
    if (!c->boundsRect().contains(p)) continue;
    if (c->isContainer()) {
      // The point is shifted into the child's coordinates. Example: (30,40) over a panel at
      // (10,10) asks the panel about (20,30). A container with nothing under the point answers
      // itself.
      TControl* inner = static_cast<TWinControl*>(c)->controlAt({p.x - c->left(), p.y - c->top()}, enabledOnly);
      return inner ? inner : c;
    }
    return c;
  }
  return nullptr;
}

void TWinControl::paint(TCanvas& canvas) {
  canvas.fillRect(clientRect(), color());
  paintChildren(canvas);
}

void TWinControl::paintChildren(TCanvas& canvas) {
  for (TControl* c : children_) {
    if (!showsChild(*c)) continue;
    canvas.pushRect(c->boundsRect());
    c->paint(canvas);
    canvas.popRect();
  }
}

void TWinControl::adjustSize(TCanvas& measure) {
  // Children size themselves first so alignControls stacks them using their final heights.
  for (TControl* c : children_) c->adjustSize(measure);
  alignControls();
}

void TWinControl::alignControls() {
  // Visible top-aligned children stack from y=0 in list order at full width, keeping their
  // heights. With heights 20 and 30 they land at tops 0 and 20. Other children are not moved.
  int top = 0;
  for (TControl* c : children_) {
    if (c->align() != TAlign::Top || !c->visible()) continue;
    c->setBounds(0, top, width(), c->height());
    top += c->height();
  }
}

void TWinControl::propagateFont() {
  // Only children following their parent get the font; inheritFont recurses into containers among
  // them.
  for (TControl* c : children_)
    if (c->parentFont()) c->inheritFont(font());
}

// ---- TImage ----

TImage::TImage(TComponent* owner, std::wstring className) : TControl(owner, std::move(className)) {
  setBounds(0, 0, 105, 105);
}

void TImage::setPicture(const TPicture& pic) {
  picture_.assign(pic);
  // An empty picture leaves the bounds as they are even with auto-size on.
  if (autoSize_ && !picture_.empty()) setBounds(left(), top(), picture_.width(), picture_.height());
  invalidate();
}

void TImage::setAutoSize(bool v) {
  autoSize_ = v;
  if (autoSize_ && !picture_.empty()) setBounds(left(), top(), picture_.width(), picture_.height());
}

void TImage::paint(TCanvas& canvas) {
  if (picture_.empty()) return;
  int w = picture_.width(), h = picture_.height();
  // With stretch the picture fills the control. With proportional the width/height ratio r is kept
  // by filling the longer side, then shrinking both if the other overflows. Example: a 200x100
  // picture in a 150x100 control gives r=2, so w=150 and h=75. A 100x200 picture there gives h=100
  // and w=50.
  if (stretch_) {
    w = width();
    h = height();
    if (proportional_) {
      const double r = static_cast<double>(picture_.width()) / picture_.height();
      if (picture_.width() > picture_.height()) {
        h = static_cast<int>(w / r);
        if (h > height()) h = height(), w = static_cast<int>(h * r);
      } else {
        w = static_cast<int>(h * r);
        if (w > width()) w = width(), h = static_cast<int>(w / r);
      }
    }
  }
  int x = 0, y = 0;
  // Centering splits the leftover space. For 150x75 in 150x100 that gives (0,12). An unstretched
  // picture larger than the control gets negative offsets.
  if (center_) x = (width() - w) / 2, y = (height() - h) / 2;
  canvas.drawPicture(picture_, makeBounds(x, y, w, h));
}

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TControl(owner, cls::kLabel) { setBounds(0, 0, 65, 17); }

void TLabel::adjustSize(TCanvas& measure) {
  // With wordWrap the width stays and only the height is measured at that width. Otherwise both
  // come from the one-line extent.
  if (!autoSize_) return;
  const std::wstring text = stripPrefix(caption());
  if (wordWrap_) {
    setBounds(left(), top(), width(), measure.wrappedTextHeight(font(), text, width()));
  } else {
    const TSize s = measure.textExtent(font(), text);
    setBounds(left(), top(), s.cx, s.cy);
  }
}

void TLabel::paint(TCanvas& canvas) {
  canvas.fillRect(clientRect(), color());
  unsigned flags = wordWrap_ ? unsigned{kTextWordBreak} : 0u;
  // Only Center adds an alignment flag.
  if (alignment_ == TAlignment::Center) flags |= kTextCenter;
  canvas.drawText(font(), caption(), clientRect(), flags);
}

// ---- containers ----

TPanel::TPanel(TComponent* owner) : TWinControl(owner, cls::kPanel) {
  setBounds(0, 0, 185, 41);
  setColor(kColorBtnFace);
}

void TPanel::paint(TCanvas& canvas) { TWinControl::paint(canvas); }

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, cls::kGroupBox) { setBounds(0, 0, 185, 105); }

void TGroupBox::paint(TCanvas& canvas) {
  TWinControl::paint(canvas);
  // The caption sits in a strip starting 8 px in, one font height tall, over the filled
  // background.
  canvas.drawText(font(), caption(), {8, 0, width(), font().height}, kTextSingleLine);
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner, cls::kTabSheet) {}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner, cls::kPageControl) {
  setBounds(0, 0, 289, 193);
}

std::vector<TTabSheet*> TPageControl::pages() const {
  std::vector<TTabSheet*> out;
  for (TControl* c : controls())
    if (auto* p = dynamic_cast<TTabSheet*>(c)) out.push_back(p);
  return out;
}

void TPageControl::setActivePage(TTabSheet* page) {
  active_ = page;
  // The active sheet is sized to fill the area under the tabs, using the tab height at the time of
  // the call. A null page shows no page.
  if (page) page->setBounds(0, tabHeight(), width(), height() - tabHeight());
  invalidate();
}

int TPageControl::tabHeight() const {
  for (TTabSheet* p : pages())
    if (p->tabVisible()) return 24;
  return 0;
}

void TPageControl::paint(TCanvas& canvas) {
  canvas.fillRect(clientRect(), color());
  int x = 2;
  for (TTabSheet* p : pages()) {
    if (!p->tabVisible()) continue;
    // Tabs run from x=2, each the caption width plus 12, with 2 px gaps. A 50 px caption spans 2
    // to 64, and the next tab starts at 66.
    const int w = canvas.textExtent(font(), p->caption()).cx + 12;
    canvas.fillRect({x, 0, x + w, tabHeight()}, p == active_ ? kColorWhite : kColorBtnFace);
    canvas.drawText(font(), p->caption(), {x, 0, x + w, tabHeight()}, kTextCenter | kTextVCenter | kTextSingleLine);
    x += w + 2;
  }
  paintChildren(canvas);
}

// ---- TEdit ----

TEdit::TEdit(TComponent* owner) : TControl(owner, cls::kEdit) {
  setTabStop(true);
  setBounds(0, 0, 121, 21);
  setColor(kColorWindow);
}

void TEdit::setText(const std::wstring& text) {
  if (text_ == text) return;
  text_ = text;
  // Text set by the program is pushed to the host's edit window before onChange runs.
  if (TForm* f = form(); f && f->host()) f->host()->editTextChanged(*this);
  if (onChange) onChange(this);
}

void TEdit::textEditedByUser(const std::wstring& text) {
  // The typed text is already in the edit window, so only the mirror and onChange are updated, and
  // the host is not told.
  if (text_ == text) return;
  text_ = text;
  if (onChange) onChange(this);
}

void TEdit::setSelection(int start, int end) {
  if (TForm* f = form(); f && f->host()) f->host()->editSetSelection(*this, start, end);
}

bool TEdit::getTextProperty(const std::wstring& name, std::wstring& value) const {
  if (name == prop::kText) {
    value = text_;
    return true;
  }
  return TControl::getTextProperty(name, value);
}

bool TEdit::setTextProperty(const std::wstring& name, const std::wstring& value) {
  if (name == prop::kText) {
    setText(value);
    return true;
  }
  return TControl::setTextProperty(name, value);
}

// The window system's edit window covers this; the drawing serves canvases
// without child windows (tests, pictures of the form).
void TEdit::paint(TCanvas& canvas) {
  canvas.fillRect(clientRect(), color());
  canvas.drawText(font(), text_, {2, 0, width(), height()}, kTextVCenter | kTextSingleLine | kTextNoPrefix);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TComponent* owner) : TControl(owner, cls::kProgressBar) {
  setBounds(0, 0, 150, 17);
}

void TProgressBar::setRange(int min, int max) {
  min_ = min;
  // A max below min is raised to min: setRange(10,5) gives 10..10. Re-applying the position clamps
  // it and fires the change if it moved.
  max_ = std::max(min, max);
  setPosition(position_);
}

void TProgressBar::setPosition(int v) {
  // The host hears of the new value for screen readers, and onChange runs, only when the clamped
  // value differs.
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  invalidate();
  if (TForm* f = form(); f && f->host()) f->host()->accessibleValueChanged(*this);
  if (onChange) onChange(this);
}

std::wstring TProgressBar::accessibleValue() const {
  if (max_ <= min_) return L"0%";
  // The percentage truncates and is computed in long long so the product by 100 cannot overflow
  // int. With range 0..200 and position 91 it gives "45%". An empty range gives "0%".
  return std::to_wstring(static_cast<long long>(position_ - min_) * 100 / (max_ - min_)) + L"%";
}

void TProgressBar::paint(TCanvas& canvas) {
  canvas.fillRect(clientRect(), backColor_);
  if (max_ <= min_) return;
  // The filled width is the width scaled by progress. A 150 px bar at half progress fills 75 px.
  const int filled = static_cast<int>(static_cast<long long>(width()) * (position_ - min_) / (max_ - min_));
  canvas.fillRect({0, 0, filled, height()}, barColor_);
}

// ---- TTimer ----

TTimer::TTimer(TComponent* owner) : TComponent(owner, cls::kTimer) {}

void TTimer::setEnabled(bool v) {
  // The owning form's host is told only when the value actually changes.
  if (enabled_ == v) return;
  enabled_ = v;
  changed();
}

void TTimer::setInterval(unsigned ms) {
  if (interval_ == ms) return;
  interval_ = ms;
  changed();
}

void TTimer::changed() {
  // Timers have no parent, so the owner chain is walked instead. The walk stops at the nearest
  // form even when that form has no host.
  for (TComponent* c = owner(); c; c = c->owner()) {
    if (auto* f = dynamic_cast<TForm*>(c)) {
      if (f->host()) f->host()->timerChanged(*this);
      return;
    }
  }
}

// ---- lists ----

TListView::TListView(TComponent* owner, std::wstring className) : TControl(owner, std::move(className)) {}

TComboBox::TComboBox(TComponent* owner, std::wstring className) : TControl(owner, std::move(className)) {}

bool TComboBox::getTextProperty(const std::wstring& name, std::wstring& value) const {
  if (name == prop::kText) {
    value = text_;
    return true;
  }
  return TControl::getTextProperty(name, value);
}

bool TComboBox::setTextProperty(const std::wstring& name, const std::wstring& value) {
  if (name == prop::kText) {
    // The combo box text is stored without repaint or notification.
    text_ = value;
    return true;
  }
  return TControl::setTextProperty(name, value);
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner, cls::kStatusBar) {}

}  // namespace ws::ui
