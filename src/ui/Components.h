#pragma once
// The form framework's component model: owned, named components with exact
// class names, windowless controls painted by their form in z-order, and
// published properties looked up by name.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Graphics.h"
#include "ui/Picture.h"

namespace ws::ui {

class TComponent;
class TControl;
class TWinControl;
class TForm;

enum class TMouseButton { Left, Right, Middle };
using TShiftState = std::uint8_t;
inline constexpr TShiftState kShiftShift = 1, kShiftCtrl = 2, kShiftAlt = 4, kShiftLeft = 8, kShiftRight = 16,
                             kShiftMiddle = 32;

enum class TCursor { Default, HandPoint };
// What a control is to a screen reader.
enum class TAccessibleRole { None, PushButton, Link, StaticText, ProgressBar, Text };
enum class TAlignment { LeftJustify, RightJustify, Center };
// Top-aligned controls stack at the top of their parent across its width.
enum class TAlign { None, Top };

using TNotifyEvent = std::function<void(TComponent* sender)>;
using TMouseEvent = std::function<void(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TKeyPressEvent = std::function<void(TComponent* sender, wchar_t& key)>;
using TKeyEvent = std::function<void(TComponent* sender, std::uint16_t& key, TShiftState shift)>;

// Names of the classes as the translation engine and the drag handles see them.
namespace cls {
inline constexpr wchar_t kImage[] = L"TImage";
inline constexpr wchar_t kLabel[] = L"TLabel";
inline constexpr wchar_t kPanel[] = L"TPanel";
inline constexpr wchar_t kGroupBox[] = L"TGroupBox";
inline constexpr wchar_t kEdit[] = L"TEdit";
inline constexpr wchar_t kProgressBar[] = L"TProgressBar";
inline constexpr wchar_t kPageControl[] = L"TPageControl";
inline constexpr wchar_t kTabSheet[] = L"TTabSheet";
inline constexpr wchar_t kTimer[] = L"TTimer";
inline constexpr wchar_t kListView[] = L"TListView";
inline constexpr wchar_t kComboBox[] = L"TComboBox";
inline constexpr wchar_t kStatusBar[] = L"TStatusBar";
inline constexpr wchar_t kForm[] = L"TForm";
}  // namespace cls

// Names of published properties.
namespace prop {
inline constexpr wchar_t kCaption[] = L"Caption";
inline constexpr wchar_t kText[] = L"Text";
inline constexpr wchar_t kHint[] = L"Hint";
inline constexpr wchar_t kLeft[] = L"Left";
inline constexpr wchar_t kTop[] = L"Top";
inline constexpr wchar_t kWidth[] = L"Width";
inline constexpr wchar_t kHeight[] = L"Height";
}  // namespace prop

class TComponent {
public:
  TComponent(TComponent* owner, std::wstring className);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::wstring& name() const { return name_; }
  void setName(std::wstring name) { name_ = std::move(name); }
  const std::wstring& className() const { return className_; }
  TComponent* owner() const { return owner_; }
  // Owned components in the order they were created.
  const std::vector<std::unique_ptr<TComponent>>& components() const { return owned_; }
  TComponent* findComponent(const std::wstring& name) const;
  template <class T>
  T* find(const std::wstring& name) const {
    return dynamic_cast<T*>(findComponent(name));
  }
  // Creates a component owned by this one.
  template <class T, class... Args>
  T& add(const std::wstring& name, Args&&... args) {
    auto item = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& ref = *item;
    ref.setName(name);
    owned_.push_back(std::move(item));
    return ref;
  }

  // Published properties by name. Text properties: getText/setText answer
  // false when the class has no text property of that name.
  virtual bool getTextProperty(const std::wstring& name, std::wstring& value) const;
  virtual bool setTextProperty(const std::wstring& name, const std::wstring& value);
  virtual std::optional<int> intProperty(const std::wstring& name) const;
  virtual bool setIntProperty(const std::wstring& name, int value);
  // The published Font, or none.
  virtual TFont* fontProperty() { return nullptr; }

private:
  TComponent* owner_;
  std::wstring className_;
  std::wstring name_;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

class TControl : public TComponent {
public:
  TControl(TComponent* owner, std::wstring className);
  ~TControl() override;

  TWinControl* parent() const { return parent_; }
  void setParent(TWinControl* parent);
  TForm* form();

  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  TRect boundsRect() const { return makeBounds(left_, top_, width_, height_); }
  TRect clientRect() const { return {0, 0, width_, height_}; }
  virtual void setBounds(int left, int top, int width, int height);
  void setLeft(int v) { setBounds(v, top_, width_, height_); }
  void setTop(int v) { setBounds(left_, v, width_, height_); }
  void setWidth(int v) { setBounds(left_, top_, v, height_); }
  void setHeight(int v) { setBounds(left_, top_, width_, v); }
  // Position relative to the form's client area.
  TPoint formOrigin() const;

  bool visible() const { return visible_; }
  void setVisible(bool v);
  bool enabled() const { return enabled_; }
  virtual void setEnabled(bool v);
  TAlign align() const { return align_; }
  void setAlign(TAlign a);
  TCursor cursor() const { return cursor_; }
  void setCursor(TCursor c) { cursor_ = c; }
  TColor color() const { return color_; }
  void setColor(TColor c);

  const TFont& font() const { return font_; }
  void setFont(const TFont& f);
  void setFontColor(TColor c);
  void setFontName(const std::wstring& name);
  bool parentFont() const { return parentFont_; }
  void setParentFont(bool v);
  TFont* fontProperty() override { return &font_; }

  const std::wstring& caption() const { return caption_; }
  void setCaption(const std::wstring& text);
  const std::wstring& hint() const { return hint_; }
  void setHint(const std::wstring& text) { hint_ = text; }

  // Visible, on a visible parent, and on the active page where there are pages.
  bool showing() const;

  // Keyboard: Tab stops at the tab stops in tab order (equal orders in the
  // order the controls were created); Enter presses the focused control or,
  // when that is no button, the default button.
  bool tabStop() const { return tabStop_; }
  void setTabStop(bool v) { tabStop_ = v; }
  int tabOrder() const { return tabOrder_; }
  void setTabOrder(int v) { tabOrder_ = v; }
  bool isDefault() const { return default_; }
  void setDefault(bool v) { default_ = v; }
  // What Enter or Space on the focused control does: its click, or for a
  // control that acts on the pressed mouse button, a press and release.
  virtual void press();
  // Where the focus mark goes, in the control's own coordinates.
  virtual TRect focusMarkRect() const { return {-2, -1, width() + 2, height() + 1}; }

  // What a screen reader is told: the role, the name (the hint, else the
  // caption) and, for controls that have one, the value.
  virtual TAccessibleRole accessibleRole() const { return TAccessibleRole::None; }
  virtual std::wstring accessibleName() const;
  virtual std::wstring accessibleValue() const { return {}; }

  TNotifyEvent onClick;
  TMouseEvent onMouseDown;
  TMouseEvent onMouseUp;
  TNotifyEvent onMouseEnter;
  TNotifyEvent onMouseLeave;

  // Entry points of the window system (coordinates are the control's own).
  virtual void handleMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  // inside: the pointer is over the control when the button goes up.
  virtual void handleMouseUp(TMouseButton button, TShiftState shift, int x, int y, bool inside);
  virtual void handleMouseEnter();
  virtual void handleMouseLeave();
  virtual void handleKeyDown(std::uint16_t& /*key*/, TShiftState /*shift*/) {}
  virtual void handleKeyUp(std::uint16_t& /*key*/, TShiftState /*shift*/) {}
  // A windowed control (the edit) lives in a child window of its own.
  virtual bool isWindowed() const { return false; }
  // Containers are asked for the control under a point.
  virtual bool isContainer() const { return false; }

  virtual void click();
  virtual void paint(TCanvas& /*canvas*/) {}
  // Size adjustments that need text metrics (auto-sized labels).
  virtual void adjustSize(TCanvas& /*measure*/) {}
  void invalidate();
  // Paints at once rather than at the next paint cycle.
  void repaint();

  bool getTextProperty(const std::wstring& name, std::wstring& value) const override;
  bool setTextProperty(const std::wstring& name, const std::wstring& value) override;
  std::optional<int> intProperty(const std::wstring& name) const override;
  bool setIntProperty(const std::wstring& name, int value) override;

protected:
  virtual void mouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void mouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void textChanged() { invalidate(); }
  virtual bool hasCaption() const { return true; }
  // The form font reached this control (it takes its font from its parent).
  void inheritFont(const TFont& f);
  friend class TWinControl;
  bool clicking_ = false;

private:
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  TCursor cursor_ = TCursor::Default;
  TAlign align_ = TAlign::None;
  TColor color_ = kColorNone;
  TFont font_;
  bool parentFont_ = true;
  std::wstring caption_;
  std::wstring hint_;
  bool tabStop_ = false;
  int tabOrder_ = 0;
  bool default_ = false;
};

class TWinControl : public TControl {
public:
  using TControl::TControl;
  ~TWinControl() override;
  const std::vector<TControl*>& controls() const { return children_; }
  bool isContainer() const override { return true; }
  // The deepest visible control under p (own coordinates), or none.
  TControl* controlAt(TPoint p, bool enabledOnly);
  void paint(TCanvas& canvas) override;
  void adjustSize(TCanvas& measure) override;
  // Paints the children back to front; containers paint their own background first.
  void paintChildren(TCanvas& canvas);
  void propagateFont();
  // Places the aligned children.
  void alignControls();

protected:
  // Which children take part in painting and hit-testing (pages hide theirs).
  virtual bool showsChild(const TControl& c) const { return c.visible(); }

private:
  friend class TControl;
  std::vector<TControl*> children_;
};

class TImage : public TControl {
public:
  explicit TImage(TComponent* owner, std::wstring className = cls::kImage);
  TPicture& picture() { return picture_; }
  const TPicture& picture() const { return picture_; }
  // Assigns the graphic; auto-size follows and the control repaints.
  void setPicture(const TPicture& pic);
  bool stretch() const { return stretch_; }
  void setStretch(bool v) { stretch_ = v; invalidate(); }
  bool proportional() const { return proportional_; }
  void setProportional(bool v) { proportional_ = v; invalidate(); }
  bool center() const { return center_; }
  void setCenter(bool v) { center_ = v; invalidate(); }
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool v);
  bool transparent() const { return transparent_; }
  void setTransparent(bool v) { transparent_ = v; invalidate(); }
  void paint(TCanvas& canvas) override;
  // A picture the keyboard reaches acts as a button; others are decoration.
  TAccessibleRole accessibleRole() const override {
    return tabStop() ? TAccessibleRole::PushButton : TAccessibleRole::None;
  }

protected:
  bool hasCaption() const override { return false; }

private:
  TPicture picture_;
  bool stretch_ = false, proportional_ = false, center_ = false, autoSize_ = false, transparent_ = false;
};

class TLabel : public TControl {
public:
  explicit TLabel(TComponent* owner);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool v) { autoSize_ = v; invalidate(); }
  bool wordWrap() const { return wordWrap_; }
  void setWordWrap(bool v) { wordWrap_ = v; invalidate(); }
  TAlignment alignment() const { return alignment_; }
  void setAlignment(TAlignment a) { alignment_ = a; invalidate(); }
  void adjustSize(TCanvas& measure) override;
  void paint(TCanvas& canvas) override;
  // A label with a click handler is a link.
  TAccessibleRole accessibleRole() const override {
    return onClick ? TAccessibleRole::Link : TAccessibleRole::StaticText;
  }

private:
  bool autoSize_ = true, wordWrap_ = false;
  TAlignment alignment_ = TAlignment::LeftJustify;
};

class TPanel : public TWinControl {
public:
  explicit TPanel(TComponent* owner);
  void paint(TCanvas& canvas) override;
};

class TGroupBox : public TWinControl {
public:
  explicit TGroupBox(TComponent* owner);
  void paint(TCanvas& canvas) override;
};

class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* owner);
  bool tabVisible() const { return tabVisible_; }
  void setTabVisible(bool v) { tabVisible_ = v; }

private:
  bool tabVisible_ = true;
};

// A page control shows only its active page; its tabs are not drawn once every
// page's tab is hidden (the only way the windows use it).
class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* owner);
  std::vector<TTabSheet*> pages() const;
  TTabSheet* activePage() const { return active_; }
  void setActivePage(TTabSheet* page);
  int tabHeight() const;
  void paint(TCanvas& canvas) override;

protected:
  bool showsChild(const TControl& c) const override { return &c == active_ && c.visible(); }

private:
  TTabSheet* active_ = nullptr;
};

// The single-line edit: a real child window in the Win32 backend, whose text is
// mirrored here.
class TEdit : public TControl {
public:
  explicit TEdit(TComponent* owner);
  const std::wstring& text() const { return text_; }
  void setText(const std::wstring& text);
  // The window system reports the user's typing.
  void textEditedByUser(const std::wstring& text);
  // EM_SETSEL on the edit window; (-1, -1) removes the selection.
  void setSelection(int start, int end);
  bool isWindowed() const override { return true; }
  TAccessibleRole accessibleRole() const override { return TAccessibleRole::Text; }
  std::wstring accessibleValue() const override { return text_; }
  bool getTextProperty(const std::wstring& name, std::wstring& value) const override;
  bool setTextProperty(const std::wstring& name, const std::wstring& value) override;
  void paint(TCanvas& canvas) override;

  // The text changed, typed or set.
  TNotifyEvent onChange;

protected:
  bool hasCaption() const override { return false; }

private:
  std::wstring text_;
};

class TProgressBar : public TControl {
public:
  explicit TProgressBar(TComponent* owner);
  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  void setRange(int min, int max);
  void setPosition(int v);
  TColor barColor() const { return barColor_; }
  void setBarColor(TColor c) { barColor_ = c; invalidate(); }
  TColor backgroundColor() const { return backColor_; }
  void setBackgroundColor(TColor c) { backColor_ = c; invalidate(); }
  TNotifyEvent onChange;
  void paint(TCanvas& canvas) override;
  TAccessibleRole accessibleRole() const override { return TAccessibleRole::ProgressBar; }
  // "45%": how far the bar is between its minimum and maximum.
  std::wstring accessibleValue() const override;

protected:
  bool hasCaption() const override { return false; }

private:
  int min_ = 0, max_ = 100, position_ = 0;
  TColor barColor_ = rgb(0x0F, 0x87, 0xFF), backColor_ = rgb(0xDD, 0xDD, 0xDD);
};

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  bool enabled() const { return enabled_; }
  void setEnabled(bool v);
  unsigned interval() const { return interval_; }
  void setInterval(unsigned ms);
  TNotifyEvent onTimer;
  void fire() {
    if (enabled_ && onTimer) onTimer(this);
  }

private:
  void changed();
  bool enabled_ = true;
  unsigned interval_ = 1000;
};

class TListView : public TControl {
public:
  explicit TListView(TComponent* owner, std::wstring className = cls::kListView);
  std::vector<std::wstring>& columns() { return columns_; }

protected:
  bool hasCaption() const override { return false; }

private:
  std::vector<std::wstring> columns_;
};

class TComboBox : public TControl {
public:
  explicit TComboBox(TComponent* owner, std::wstring className = cls::kComboBox);
  std::vector<std::wstring>& items() { return items_; }
  const std::wstring& text() const { return text_; }
  void setText(const std::wstring& t) { text_ = t; }
  // Clears the items and the text, as the platform's combo box does.
  void clear() {
    items_.clear();
    text_.clear();
  }
  bool getTextProperty(const std::wstring& name, std::wstring& value) const override;
  bool setTextProperty(const std::wstring& name, const std::wstring& value) override;

protected:
  bool hasCaption() const override { return false; }

private:
  std::vector<std::wstring> items_;
  std::wstring text_;
};

class TStatusBar : public TWinControl {
public:
  explicit TStatusBar(TComponent* owner);
  std::vector<std::wstring>& panels() { return panels_; }

protected:
  bool hasCaption() const override { return false; }

private:
  std::vector<std::wstring> panels_;
};

}  // namespace ws::ui
