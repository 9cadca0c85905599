#pragma once
// Top-level forms and the window system they are shown by. A form is portable;
// its window (created by an IWindowSystem) reaches it through IFormHost and the
// form's window procedure.
#include <cstdint>
#include <functional>
#include <memory>

#include "common/EmbeddedResources.h"
#include "ui/Components.h"
#include "ui/UiLanguage.h"

namespace ws::ui {

class TForm;

// A window message as the form's window procedure sees it.
struct TMessage {
  std::uint32_t msg = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::intptr_t result = 0;
};

inline constexpr std::uint32_t WM_SYSCOMMAND_ = 0x0112;
inline constexpr std::uintptr_t kSysCommandDragMove = 0xF012;  // move with the caption hit-test code
inline constexpr std::uintptr_t kSysCommandClose = 0xF060;     // Alt+F4, the system menu's "Close"
inline constexpr std::uintptr_t kSysCommandMask = 0xFFF0;      // the low four bits are the platform's
inline constexpr std::uint32_t WM_DWMCOMPOSITIONCHANGED_ = 0x031E;
inline constexpr std::uint32_t WM_DWMNCRENDERINGCHANGED_ = 0x031F;
inline constexpr std::uint32_t kStylePopup = 0x80000000u;
inline constexpr std::uint32_t kStyleClipSiblings = 0x04000000u;
inline constexpr std::uint32_t kStyleClipChildren = 0x02000000u;
inline constexpr std::uint32_t kClassStyleDropShadow = 0x00020000u;
inline constexpr wchar_t kKeyEscape = 27;
// Virtual-key codes of the keys the forms handle for their controls.
inline constexpr std::uint16_t kVkTab = 0x09;
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkSpace = 0x20;

// Window creation parameters a form may change before its window exists.
struct TCreateParams {
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::uint32_t classStyle = 0;
};

// The desktop window manager's calls (HRESULT results: negative means failure).
class IDesktopWindowManager {
public:
  virtual ~IDesktopWindowManager() = default;
  virtual long setWindowAttribute(std::uintptr_t window, std::uint32_t attribute, std::uint32_t value) = 0;
  virtual long isCompositionEnabled(bool& enabled) = 0;
  virtual long extendFrameIntoClientArea(std::uintptr_t window, int left, int right, int top, int bottom) = 0;
};

// The window of one form.
class IFormHost {
public:
  virtual ~IFormHost() = default;
  virtual std::uintptr_t handle() const = 0;
  virtual void invalidate() = 0;
  virtual void paintNow() = 0;
  virtual void releaseCapture() = 0;
  virtual std::intptr_t sendMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // The platform's own handling of a message the form passed on.
  virtual void defaultHandler(TMessage& m) = 0;
  virtual void boundsChanged() = 0;
  virtual void timerChanged(TTimer& timer) = 0;
  virtual void editTextChanged(TEdit& edit) = 0;
  // Selects characters start..end of the edit (-1, -1: no selection).
  virtual void editSetSelection(TEdit& /*edit*/, int /*start*/, int /*end*/) {}
  // Hides a form that is not modal.
  virtual void hide() = 0;
  // The keyboard focus moved to this control: a windowed control's window
  // takes it, the form's window takes it for the others.
  virtual void focusChanged(TControl& /*control*/) {}
  // A control's value as a screen reader reads it changed (a progress bar moved).
  virtual void accessibleValueChanged(TControl& /*control*/) {}
};

class IWindowSystem {
public:
  virtual ~IWindowSystem() = default;
  virtual int platformMajorVersion() = 0;
  virtual IDesktopWindowManager& dwm() = 0;
  virtual TSize screenSize() = 0;
  // The user's interface language (a Windows LANGID).
  virtual std::uint16_t userInterfaceLanguage() = 0;
  // Shows the form modally (its window is created when needed, the other
  // windows are disabled) and returns when its modal result is set.
  virtual void runModal(TForm& form) = 0;
  virtual void show(TForm& form) = 0;
};

// What every form needs from outside: the program's resources and the window
// system, and the interface language once start-up has chosen it (dialogs are
// translated into it, messages taken from its table).
struct TUiContext {
  IResources& resources;
  IWindowSystem& windows;
  TLanguage language = TLanguage::Lang_EN;
  TMessageTexts messages;

  void setLanguage(TLanguage lang) {
    language = lang;
    messages = TMessageTexts(resources, lang);
  }
};

enum class TPosition { Designed, ScreenCenter };
enum class TBorderStyle { None, Single, Sizeable };

inline constexpr int kModalResultNone = 0;
inline constexpr int kModalResultOk = 1;
inline constexpr int kModalResultCancel = 2;

// The form description: builds the design-time controls onto a new form.
using TFormDesign = std::function<void(TForm&)>;

// A control as a screen reader sees it.
struct TAccessibleElement {
  TControl* control = nullptr;
  TAccessibleRole role = TAccessibleRole::None;
  std::wstring name;
  std::wstring value;
  TRect bounds;  // in the form's client area
  bool focusable = false;
  bool focused = false;
  bool enabled = true;
  bool isDefault = false;
};

// A form's position (left, top) is where its window stands on the screen, in
// the screen's pixels; its size and everything inside it are design units.
class TForm : public TWinControl {
public:
  // The framework's plain constructor: the form is built from its description.
  TForm(TUiContext& ctx, TComponent* owner, const TFormDesign& design);
  ~TForm() override;

  TUiContext& context() { return ctx_; }
  IFormHost* host() const { return host_.get(); }
  // The window system gives the form its window; the form owns it from then on.
  void attachHost(std::unique_ptr<IFormHost> host) { host_ = std::move(host); }
  void destroyHost() { host_.reset(); }

  bool keyPreview() const { return keyPreview_; }
  void setKeyPreview(bool v) { keyPreview_ = v; }
  TPosition position() const { return position_; }
  void setPosition(TPosition p) { position_ = p; }
  TBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TBorderStyle s) { borderStyle_ = s; }
  bool autoScroll() const { return autoScroll_; }
  void setAutoScroll(bool v) { autoScroll_ = v; }
  bool autoSizeForm() const { return autoSize_; }
  void setAutoSizeForm(bool v) { autoSize_ = v; }
  // The form's font; controls that take their font from the form follow it.
  void setFormFont(const std::wstring& name, int points);

  int modalResult() const { return modalResult_; }
  void setModalResult(int r) { modalResult_ = r; }
  bool isModal() const { return modal_; }
  int showModal();
  void show();
  // Closing a modal form ends it with the cancel result.
  void close();

  TKeyPressEvent onKeyPress;
  TNotifyEvent onCreate;
  TNotifyEvent onShow;
  // A form that is not modal is about to be hidden by close().
  TNotifyEvent onClose;
  // The system asks the form to close (WM_CLOSE: Alt+F4, the taskbar's Close,
  // another program). Unset, the form closes; set, the handler decides.
  TNotifyEvent onCloseRequest;
  // The session is about to end (WM_QUERYENDSESSION): why the form cannot let
  // it end now, or empty when it may.
  std::function<std::wstring()> onQueryEndSession;

  // A close asked for from outside the form's own logic (see onCloseRequest).
  void requestClose();
  std::wstring queryEndSession();

  // A key press reaching the form (before its controls when key preview is on).
  void keyPress(wchar_t& key);

  // The keyboard focus: the control last focused while it can still take the
  // focus, else the default button shown, else none (until Tab is pressed): a
  // page without a default button gives no other control Enter's press.
  TControl* focusedControl();
  void setFocusedControl(TControl* control);
  // The user put the focus into a windowed control (clicked into the edit).
  void windowedControlFocused(TControl& control) { focused_ = &control; }
  // Tab stops the keyboard reaches now, in tab order: shown, enabled and
  // within the client area.
  std::vector<TControl*> tabStops();
  // Keys a form handles for its controls, before they reach a control: Tab
  // and Shift+Tab move the focus (and show its mark), Enter presses the
  // focused control or, when that is no button, the default button, Space
  // presses the focused control unless it is windowed. repeat: the key is held.
  // False for any other key.
  bool dialogKey(std::uint16_t key, TShiftState shift, bool repeat = false);
  // The focus mark shows once the keyboard moved the focus.
  bool focusMarkShown() const { return focusMarkShown_; }

  // The controls a screen reader reads, in the order they were created.
  std::vector<TAccessibleElement> accessibleElements();

  // Window-level behaviour, called by the window system.
  virtual void createParams(TCreateParams& params);
  // The window now exists (host attached); derived forms finish it here.
  virtual void createWindowHandle() {}
  virtual void wndProc(TMessage& m);

  void paint(TCanvas& canvas) override;

  void setBounds(int left, int top, int width, int height) override;


private:
  TUiContext& ctx_;
  std::unique_ptr<IFormHost> host_;
  bool keyPreview_ = false;
  TPosition position_ = TPosition::Designed;
  TBorderStyle borderStyle_ = TBorderStyle::None;
  bool autoScroll_ = true;
  bool autoSize_ = false;
  int modalResult_ = kModalResultNone;
  bool modal_ = false;
  TControl* focused_ = nullptr;
  bool focusMarkShown_ = false;

  bool canTakeFocus(TControl* c);
  void moveFocus(bool forward);
};

}  // namespace ws::ui
