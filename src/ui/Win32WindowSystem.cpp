/*
 * Hosts each form in a Win32 window of a registered class. TWin32WindowSystem creates a
 * TWin32FormHost for a form on first need. The host's static window procedure passes every message
 * to the form's wndProc, and messages the form leaves to its default handler come back to the
 * host's handle, which paints, routes the mouse, runs timers and keeps edit child windows in step.
 * Painting goes through a DIB back buffer that a TWin32Canvas draws into with GDI text, then is
 * copied to the screen in one blit. Sizes are kept in the form's design units and converted with
 * the window's current resolution, which is updated on WM_DPICHANGED. The message loops offer keys
 * to the form's dialog keys and key preview around translation, and a modal run disables the
 * thread's other visible windows until the form sets a modal result.
 */
#include "ui/Win32WindowSystem.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/Win32SystemLibrary.h"
#include "ui/Canvas.h"
#include "ui/Win32Accessibility.h"

namespace ws::ui {
namespace {

// Two classes that differ only in CS_DROPSHADOW; hostOfWindow accepts a window of either as a
// form's window.
constexpr wchar_t kFormClass[] = L"WsSkinForm";
constexpr wchar_t kShadowFormClass[] = L"WsSkinFormShadow";
// Returned by the desktop window manager calls when dwmapi or the function cannot be found, so
// callers can tell absence apart from a failure the platform reports.
constexpr long kNotAvailable = static_cast<long>(0x80004001L);  // E_NOTIMPL

// A null address stays a null pointer, and every caller in this file checks for null before
// calling.
template <class Fn>
Fn procAs(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

// ---- the screen's resolution ----

// Calls of user32 newer than Windows 7, found on the loaded module; shcore's
// per-monitor query (Windows 8.1) only from the system folder.
class TDpiFunctions {
public:
  // Both functions are looked up once on the already loaded user32; either stays null on systems
  // without it, and the methods below fall back.
  TDpiFunctions() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    getDpiForWindow_ = procAs<UINT(WINAPI*)(HWND)>(GetProcAddress(user32, "GetDpiForWindow"));
    adjustForDpi_ =
        procAs<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>(GetProcAddress(user32, "AdjustWindowRectExForDpi"));
  }

  // The resolution of the screen the window is on; the system's when the
  // platform knows no other.
  int windowDpi(HWND hwnd) {
    // Tries the window's own resolution, then its monitor's effective resolution, then the screen
    // device context's; GetDpiForWindow returning 0 falls through to the next step.
    if (getDpiForWindow_) {
      if (const UINT dpi = getDpiForWindow_(hwnd)) return static_cast<int>(dpi);
    }
    using MonitorDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // shcore is loaded on first need and kept, since the only instance lives in a function-local
    // static for the whole process.
    if (!shcore_) shcore_ = std::make_unique<TSystemLibrary>(L"shcore.dll");
    if (auto fn = shcore_->find<MonitorDpiFn>("GetDpiForMonitor")) {
      UINT x = 0, y = 0;
      // 0 asks GetDpiForMonitor for the effective resolution; only the horizontal value is used,
      // and a zero x falls through to the system's value.
      constexpr int kEffectiveDpi = 0;
      if (fn(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y) == S_OK && x > 0)
        return static_cast<int>(x);
    }
    return systemDpi();
  }

  // Static so create can call it before any window exists; kPixelsPerInch is the answer when no
  // screen DC is had or it reports no resolution.
  static int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kPixelsPerInch;
  }

  // The window size for a client area of this size in pixels.
  SIZE windowSize(int clientW, int clientH, DWORD style, DWORD exStyle, int dpi) const {
    // Grows the client rectangle by frame and caption, measured for dpi when the per-resolution
    // call exists and for the system's resolution otherwise; left and top may go negative, so the
    // size is taken from the differences.
    RECT r{0, 0, clientW, clientH};
    if (adjustForDpi_) adjustForDpi_(&r, style, FALSE, exStyle, static_cast<UINT>(dpi));
    else AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return {r.right - r.left, r.bottom - r.top};
  }

private:
  UINT(WINAPI* getDpiForWindow_)(HWND) = nullptr;
  BOOL(WINAPI* adjustForDpi_)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  std::unique_ptr<TSystemLibrary> shcore_;
};

// One instance for the process, built on first call; C++11 and later make this static's
// initialisation thread-safe.
TDpiFunctions& dpiFunctions() {
  static TDpiFunctions functions;
  return functions;
}

// A negative height asks GDI for the character height in pixels rather than the cell height;
// callers pass heights already in device pixels.
HFONT createFont(const TFont& f) {
  return CreateFontW(-f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, f.name.c_str());
}

// ---- canvas drawing text with GDI into the back buffer ----

class TWin32Canvas : public TCanvas {
public:
  // Transparent background mode so GDI text lands over whatever the base canvas already wrote into
  // the shared bits.
  TWin32Canvas(HDC dc, int w, int h, std::uint32_t* bits, int dpi) : TCanvas(w, h, bits, dpi), dc_(dc) {
    SetBkMode(dc_, TRANSPARENT);
  }
  // The DC's original font goes back in before the cached fonts are deleted, since GDI does not
  // delete an object still selected into a DC.
  ~TWin32Canvas() override {
    SelectObject(dc_, oldFont_);
    for (auto& [key, font] : fonts_) DeleteObject(font);
  }

  // The font and colour are resolved to device terms first; the canvas clip is applied inside a
  // SaveDC/RestoreDC pair so it does not stay on the DC, and GdiFlush makes GDI finish writing
  // before the base canvas next touches the pixels directly.
  void drawText(const TFont& font, const std::wstring& text, const TRect& rect, unsigned flags) override {
    const TFont f = deviceFont(font);
    select(f);
    const TColor c = resolveColor(f.color);
    SetTextColor(dc_, RGB(redOf(c), greenOf(c), blueOf(c)));
    const TRect cl = clip();
    const int saved = SaveDC(dc_);
    IntersectClipRect(dc_, cl.left, cl.top, cl.right, cl.bottom);
    const TRect d = deviceRect(rect);
    RECT r{d.left, d.top, d.right, d.bottom};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, flags);
    RestoreDC(dc_, saved);
    GdiFlush();
  }

protected:
  // Both measures take a font already in device pixels, select it, and leave it selected for the
  // next call.
  TSize measureDevice(const TFont& font, const std::wstring& text) override {
    select(font);
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &s);
    return {s.cx, s.cy};
  }

  int deviceWrappedHeight(const TFont& font, const std::wstring& text, int maxWidth) override {
    select(font);
    RECT r{0, 0, maxWidth, 0};
    // With DT_CALCRECT nothing is drawn; DrawTextW sets bottom to the height of the text wrapped
    // at maxWidth.
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK);
    return r.bottom;
  }

private:
  // font: in pixels of this canvas.
  void select(const TFont& font) {
    // Fonts are cached by name, height and boldness; colour is not in the key because SetTextColor
    // sets it per call. Each HFONT lives until the canvas is destroyed.
    const auto key = std::make_tuple(font.name, font.height, font.bold);
    HFONT& slot = fonts_[key];
    if (!slot) slot = createFont(font);
    HGDIOBJ old = SelectObject(dc_, slot);
    // Only the first selection's previous font is kept: that is the DC's original, which the
    // destructor restores.
    if (!oldFont_) oldFont_ = old;
  }

  HDC dc_;
  HGDIOBJ oldFont_ = nullptr;
  std::map<std::tuple<std::wstring, int, bool>, HFONT> fonts_;
};

// A 32-bit top-down DIB section selected into a memory DC.
class TBackBuffer {
public:
  ~TBackBuffer() { release(); }
  // An existing bitmap of the same size is kept, so repainting at an unchanged size allocates
  // nothing; any other size frees the old DC and bitmap and builds new ones.
  bool ensure(HDC reference, int w, int h) {
    if (bitmap_ && w == w_ && h == h_) return true;
    release();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 of bits_ is the top row of the image.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(reference);
    bitmap_ = CreateDIBSection(reference, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    // On failure everything is released and bits() returns null; paint then draws nothing for that
    // frame.
    if (!dc_ || !bitmap_) {
      release();
      return false;
    }
    // old_ is the memory DC's default bitmap, put back by release so the DIB is no longer selected
    // when it is deleted.
    old_ = SelectObject(dc_, bitmap_);
    w_ = w;
    h_ = h;
    return true;
  }
  HDC dc() const { return dc_; }
  std::uint32_t* bits() const { return bits_; }

private:
  void release() {
    if (dc_ && old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_ = nullptr;
    bits_ = nullptr;
    w_ = h_ = 0;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  int w_ = 0, h_ = 0;
};

// The bitmap first, so it exists before the canvas drawing into it.
struct TBitmapHolder {
  // The screen DC is only the reference for the memory DC and DIB, and is released right after.
  TBitmapHolder(int w, int h) {
    HDC screen = GetDC(nullptr);
    buffer.ensure(screen, w, h);
    ReleaseDC(nullptr, screen);
  }
  TBackBuffer buffer;
};

// Bases are destroyed in reverse order, so the canvas restores and frees its fonts while the
// holder's DC and bitmap still exist.
class TBitmapCanvas final : private TBitmapHolder, public TWin32Canvas {
public:
  TBitmapCanvas(int w, int h, int dpi)
      : TBitmapHolder(w, h), TWin32Canvas(buffer.dc(), w, h, buffer.bits(), dpi) {}
};

// ---- the desktop window manager, loaded at run time (Windows XP has none) ----

class TWin32Dwm final : public IDesktopWindowManager {
public:
  // Each call finds its function through proc, which loads dwmapi on first use; the value is
  // passed by address as a DWORD with its size.
  long setWindowAttribute(std::uintptr_t window, std::uint32_t attribute, std::uint32_t value) override {
    using Fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    auto fn = procAs<Fn>(proc("DwmSetWindowAttribute"));
    if (!fn) return kNotAvailable;
    DWORD v = value;
    return fn(reinterpret_cast<HWND>(window), attribute, &v, sizeof v);
  }
  // Returns the call's HRESULT; enabled is written only when dwmapi offers the function.
  long isCompositionEnabled(bool& enabled) override {
    using Fn = HRESULT(WINAPI*)(BOOL*);
    auto fn = procAs<Fn>(proc("DwmIsCompositionEnabled"));
    if (!fn) return kNotAvailable;
    BOOL on = FALSE;
    const HRESULT hr = fn(&on);
    enabled = on != FALSE;
    return hr;
  }
  // Declared locally in the field order of the platform's MARGINS (left, right, top, bottom),
  // which the function reads.
  long extendFrameIntoClientArea(std::uintptr_t window, int left, int right, int top, int bottom) override {
    struct Margins {
      int cxLeftWidth, cxRightWidth, cyTopHeight, cyBottomHeight;
    } margins{left, right, top, bottom};
    using Fn = HRESULT(WINAPI*)(HWND, const Margins*);
    auto fn = procAs<Fn>(proc("DwmExtendFrameIntoClientArea"));
    if (!fn) return kNotAvailable;
    return fn(reinterpret_cast<HWND>(window), &margins);
  }

private:
  // dwmapi is loaded once on the first request and kept for the object's life; callers turn a null
  // result into kNotAvailable.
  FARPROC proc(const char* name) {
    if (!library_) library_ = std::make_unique<TSystemLibrary>(L"dwmapi.dll");
    return library_->find<FARPROC>(name);
  }
  std::unique_ptr<TSystemLibrary> library_;
};

// Why the session may not end now, shown by Windows beside the program
// (Vista and later; looked up at run time, XP has none).
void setShutdownBlockReason(HWND hwnd, const std::wstring& reason) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  // An empty reason removes any reason set before; a non-empty one is set. Each function is looked
  // up on demand and skipped where the platform lacks it.
  if (reason.empty()) {
    using Fn = BOOL(WINAPI*)(HWND);
    if (auto destroy = procAs<Fn>(GetProcAddress(user32, "ShutdownBlockReasonDestroy"))) destroy(hwnd);
    return;
  }
  using Fn = BOOL(WINAPI*)(HWND, LPCWSTR);
  if (auto create = procAs<Fn>(GetProcAddress(user32, "ShutdownBlockReasonCreate"))) create(hwnd, reason.c_str());
}

using TErrorHandler = std::function<void(std::exception_ptr)>;

// Mouse-message key flags carry Shift, Ctrl and the buttons but not Alt, so Alt is read from the
// keyboard state, whose high bit (a negative value) means held.
TShiftState shiftFromKeys(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= kShiftShift;
  if (keys & MK_CONTROL) s |= kShiftCtrl;
  if (keys & MK_LBUTTON) s |= kShiftLeft;
  if (keys & MK_RBUTTON) s |= kShiftRight;
  if (keys & MK_MBUTTON) s |= kShiftMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= kShiftAlt;
  return s;
}

// ---- the window of one form ----

TForm* formOfWindow(HWND hwnd, int& dpi);

// Owns the Win32 window of one form and serves as the form's IFormHost: the window's user data
// points to it, the form calls it for invalidation, timers, edits and focus, and it tracks the
// hovered and captured controls for mouse routing.
class TWin32FormHost final : public IFormHost {
public:
  TWin32FormHost(TForm& form, HINSTANCE instance, const TErrorHandler& onError)
      : form_(form), instance_(instance), onError_(onError) {}
  // User data is cleared before DestroyWindow so messages sent during destruction go to
  // DefWindowProcW rather than to this host.
  ~TWin32FormHost() override {
    for (auto& [id, timer] : timers_) KillTimer(hwnd_, id);
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    releaseEditFonts();
  }

  // The window is made for the system's resolution (that of the primary
  // screen, where it is centred) and resized should its screen have another.
  bool create(const TCreateParams& p, HWND owner, TSize screen) {
    // CS_DROPSHADOW is a class style, so the shadow is chosen by picking the second registered
    // class.
    const bool shadow = (p.classStyle & CS_DROPSHADOW) != 0;
    style_ = p.style;
    exStyle_ = p.exStyle;
    dpi_ = TDpiFunctions::systemDpi();
    // Centring uses the outer size at the system resolution: a 1920x1080 screen and an 800x600
    // window give x=560, y=240.
    const SIZE size = windowSize();
    int x = form_.left(), y = form_.top();
    if (form_.position() == TPosition::ScreenCenter) {
      x = (screen.cx - size.cx) / 2;
      y = (screen.cy - size.cy) / 2;
    }
    // this goes in as the create parameter; windowProc stores it at WM_NCCREATE, before
    // CreateWindowExW returns.
    hwnd_ = CreateWindowExW(p.exStyle, shadow ? kShadowFormClass : kFormClass, form_.caption().c_str(), p.style, x, y,
                            size.cx, size.cy, owner, nullptr, instance_, this);
    if (!hwnd_) return false;
    // syncing_ makes boundsChanged ignore the form's own notification while the form takes the
    // window's position.
    syncing_ = true;
    form_.setBounds(x, y, form_.width(), form_.height());
    syncing_ = false;
    // If the screen the window landed on has another resolution, changeDpi resizes it in place.
    const int actual = dpiFunctions().windowDpi(hwnd_);
    if (actual != dpi_) changeDpi(actual, nullptr);
    return true;
  }

  int dpi() const { return dpi_; }

  // The window exists and the form has its host: child windows and timers.
  void finish() {
    // Edit windows and timers need hwnd_, so they are made only here, after the form has its host.
    for (const auto& owned : form_.components()) {
      if (auto* edit = dynamic_cast<TEdit*>(owned.get())) createEdit(*edit);
      if (auto* timer = dynamic_cast<TTimer*>(owned.get())) timerChanged(*timer);
    }
    syncChildWindows();
  }

  HWND hwnd() const { return hwnd_; }
  TForm& form() { return form_; }

  std::uintptr_t handle() const override { return reinterpret_cast<std::uintptr_t>(hwnd_); }
  void invalidate() override {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void paintNow() override {
    invalidate();
    if (hwnd_) UpdateWindow(hwnd_);
  }
  void releaseCapture() override {
    ReleaseCapture();
    captured_ = nullptr;
  }
  std::intptr_t sendMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override {
    return SendMessageW(hwnd_, msg, wParam, lParam);
  }
  // A window that grows (the options opened on a small or finely resolved
  // screen) moves so that it stays within its screen's work area.
  void boundsChanged() override {
    // Clamped only at the right and bottom edges, never past the work area's left or top: with a
    // work area ending at 1920 and a window 700 wide at x=1500, x becomes 1220.
    if (!hwnd_ || syncing_) return;
    const SIZE size = windowSize();
    POINT at{form_.left(), form_.top()};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
      const RECT& work = monitor.rcWork;
      if (at.x + size.cx > work.right) at.x = std::max(work.left, work.right - size.cx);
      if (at.y + size.cy > work.bottom) at.y = std::max(work.top, work.bottom - size.cy);
    }
    SetWindowPos(hwnd_, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void timerChanged(TTimer& timer) override {
    UINT_PTR id = 0;
    // Ids start at 1 and grow with the map, which nothing shrinks, so each timer keeps one id for
    // the host's life; 0 means not seen yet.
    for (auto& [key, t] : timers_)
      if (t == &timer) id = key;
    if (!id) {
      id = timers_.size() + 1;
      timers_[id] = &timer;
    }
    // Killed first so a changed interval or a disabled timer takes effect; KillTimer on an id
    // never set just fails.
    KillTimer(hwnd_, id);
    if (timer.enabled() && timer.interval() > 0) SetTimer(hwnd_, id, timer.interval(), nullptr);
  }
  void editTextChanged(TEdit& edit) override {
    if (auto it = edits_.find(&edit); it != edits_.end()) {
      // updatingEdit_ keeps the EN_CHANGE this causes from being reported back as a user edit.
      updatingEdit_ = true;
      SetWindowTextW(it->second, edit.text().c_str());
      updatingEdit_ = false;
    }
  }
  void editSetSelection(TEdit& edit, int start, int end) override {
    if (auto it = edits_.find(&edit); it != edits_.end()) SendMessageW(it->second, EM_SETSEL, start, end);
  }
  void hide() override {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  }
  void focusChanged(TControl& control) override {
    if (!hwnd_) return;
    // A control that is not an edit casts to null and finds no entry. An edit's focus goes to its
    // child window; other controls take the form window's focus only while it is the active
    // window, so a background form does not take focus.
    if (auto it = edits_.find(dynamic_cast<TEdit*>(&control)); it != edits_.end()) {
      if (GetFocus() != it->second) SetFocus(it->second);
      return;
    }
    if (GetFocus() != hwnd_ && GetActiveWindow() == hwnd_) SetFocus(hwnd_);
    notifyAccessibleFocus(hwnd_, form_);
  }
  void accessibleValueChanged(TControl& control) override {
    if (hwnd_) notifyAccessibleValue(hwnd_, form_, control);
  }

  // Messages the form did not handle come back here through its default handler.
  void defaultHandler(TMessage& m) override { m.result = handle(m.msg, m.wParam, m.lParam); }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries the host; from then on the pointer is read
    // from user data.
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      auto* self = static_cast<TWin32FormHost*>(cs->lpCreateParams);
      self->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TWin32FormHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages before WM_NCCREATE, after the destructor clears user data, or before attachHost
    // gives the form its host go to DefWindowProcW.
    if (!self || !self->form_.host()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    // No exception passes out through the window procedure: it goes to the unhandled error
    // handler, or ends the process when none is set, and the message returns the result set so
    // far.
    try {
      self->form_.wndProc(m);
    } catch (...) {
      if (!self->onError_) std::abort();
      self->onError_(std::current_exception());
    }
    return m.result;
  }

private:
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      // The whole client area is painted from the back buffer, so the background is never erased.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: paint(); return 0;
      case WM_MOUSEMOVE: mouseMove(design(lParam)); return 0;
      case WM_MOUSELEAVE:
        tracking_ = false;
        setHovered(nullptr);
        return 0;
      case WM_LBUTTONDOWN: buttonDown(TMouseButton::Left, wParam, lParam); return 0;
      case WM_RBUTTONDOWN: buttonDown(TMouseButton::Right, wParam, lParam); return 0;
      case WM_MBUTTONDOWN: buttonDown(TMouseButton::Middle, wParam, lParam); return 0;
      case WM_LBUTTONUP: buttonUp(TMouseButton::Left, wParam, lParam); return 0;
      case WM_RBUTTONUP: buttonUp(TMouseButton::Right, wParam, lParam); return 0;
      case WM_MBUTTONUP: buttonUp(TMouseButton::Middle, wParam, lParam); return 0;
      case WM_CAPTURECHANGED: captured_ = nullptr; return 0;
      // The cursor is chosen here only over the client area; the frame keeps the platform's
      // cursors.
      case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
          setCursor();
          return TRUE;
        }
        break;
      case WM_TIMER:
        if (auto it = timers_.find(wParam); it != timers_.end()) it->second->fire();
        return 0;
      case WM_COMMAND:
        // EN_CHANGE is dropped while editTextChanged writes text; EN_SETFOCUS moves the form's
        // focus to the edit's control.
        if (HIWORD(wParam) == EN_CHANGE && !updatingEdit_) editChanged(reinterpret_cast<HWND>(lParam));
        if (HIWORD(wParam) == EN_SETFOCUS) editFocused(reinterpret_cast<HWND>(lParam));
        return 0;
      case WM_SETFOCUS: notifyAccessibleFocus(hwnd_, form_); return 0;
      case WM_GETOBJECT:
        // Zero means the request is not for the client area or cannot be answered, so
        // DefWindowProcW handles it.
        if (const LRESULT answer = answerGetObject(hwnd_, wParam, lParam, &formOfWindow)) return answer;
        break;
      // wParam indexes a freshly built list of elements; an index beyond it, as when the form
      // changed after the message was posted, presses nothing.
      case kMsgPressAccessible: {
        const std::vector<TAccessibleElement> elements = form_.accessibleElements();
        if (wParam < elements.size()) elements[wParam].control->press();
        return 0;
      }
      // Edit windows get a white background.
      case WM_CTLCOLOREDIT: return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      case WM_CLOSE: form_.requestClose(); return 0;
      // The form's reason not to end the session is shown by the platform; an empty reason clears
      // it and allows the session to end.
      case WM_QUERYENDSESSION: {
        const std::wstring reason = form_.queryEndSession();
        setShutdownBlockReason(hwnd_, reason);
        return reason.empty() ? TRUE : FALSE;
      }
      // Moves and resizes also reach DefWindowProcW after the form's bounds are updated.
      case WM_MOVE:
      case WM_SIZE: syncBounds(); break;
      // LOWORD of wParam is the new horizontal resolution; lParam points to the platform's
      // suggested window rectangle.
      case WM_DPICHANGED: changeDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam)); return 0;
      default: break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }

  void paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    const int w = client.right, h = client.bottom;
    // A zero-size client area, such as when minimised, skips drawing; the buffer is reused while
    // the size stays.
    if (w > 0 && h > 0 && buffer_.ensure(dc, w, h)) {
      {
        // A new canvas is made for each paint and destroyed before the blit, restoring the memory
        // DC's font and deleting its cached fonts.
        TWin32Canvas canvas(buffer_.dc(), w, h, buffer_.bits(), dpi_);
        form_.adjustSize(canvas);
        form_.paint(canvas);
      }
      BitBlt(dc, 0, 0, w, h, buffer_.dc(), 0, 0, SRCCOPY);
    }
    EndPaint(hwnd_, &ps);
    // Edit windows follow any layout change adjustSize made during the paint.
    syncChildWindows();
  }

  TControl* controlAt(TPoint p) { return form_.controlAt(p, true); }

  // A point of the client area in pixels, in the form's design units.
  TPoint design(LPARAM lParam) const {
    // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so points left of or above the client area
    // during capture stay negative.
    return {deviceToDesign(GET_X_LPARAM(lParam), dpi_), deviceToDesign(GET_Y_LPARAM(lParam), dpi_)};
  }

  SIZE windowSize() const {
    return dpiFunctions().windowSize(designToDevice(form_.width(), dpi_), designToDevice(form_.height(), dpi_), style_,
                                     exStyle_, dpi_);
  }

  // The window moved to a screen of another resolution: the same layout, in
  // the pixels of that screen, where the platform suggests.
  void changeDpi(int dpi, const RECT* suggested) {
    // A non-positive resolution is ignored and the current one kept.
    if (dpi <= 0) return;
    dpi_ = dpi;
    const SIZE size = windowSize();
    RECT now{};
    GetWindowRect(hwnd_, &now);
    // At WM_DPICHANGED the suggested top-left is used but the size is recomputed from the form's
    // design size; called from create there is no suggestion and the window stays where it is.
    const int x = suggested ? suggested->left : now.left;
    const int y = suggested ? suggested->top : now.top;
    SetWindowPos(hwnd_, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    syncChildWindows();
    invalidate();
  }

  static TPoint local(TControl& c, TPoint p) {
    const TPoint o = c.formOrigin();
    return {p.x - o.x, p.y - o.y};
  }

  // The old control gets its leave before the new one gets its enter; setting the same control
  // again does nothing.
  void setHovered(TControl* c) {
    if (c == hovered_) return;
    TControl* old = hovered_;
    hovered_ = c;
    if (old) old->handleMouseLeave();
    if (c) c->handleMouseEnter();
  }

  void mouseMove(TPoint p) {
    // TrackMouseEvent is a one-shot request: WM_MOUSELEAVE clears tracking_, and the next move
    // asks again.
    if (!tracking_) {
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd_, 0};
      tracking_ = TrackMouseEvent(&tme) != FALSE;
    }
    setHovered(controlAt(p));
  }

  void buttonDown(TMouseButton button, WPARAM keys, LPARAM lParam) {
    const TPoint p = design(lParam);
    setHovered(controlAt(p));
    TControl* target = controlAt(p);
    // A click on no control goes to the form itself, in form coordinates.
    if (!target) target = &form_;
    // A control the keyboard reaches takes the focus when clicked, as buttons do.
    if (button == TMouseButton::Left && target->tabStop()) form_.setFocusedControl(target);
    // Capture keeps the button-up coming to this window even when the pointer is released outside
    // it.
    SetCapture(hwnd_);
    captured_ = target;
    const TPoint lp = target == &form_ ? p : local(*target, p);
    target->handleMouseDown(button, shiftFromKeys(keys), lp.x, lp.y);
    // A drag handle hands the mouse to the system's move loop, which ends
    // with the button released.
    if (GetCapture() != hwnd_) captured_ = nullptr;
  }

  void buttonUp(TMouseButton button, WPARAM keys, LPARAM lParam) {
    const TPoint p = design(lParam);
    // The release goes to the control that got the press, not the one under the pointer; inside
    // tells it whether the release fell within its client rectangle.
    TControl* target = captured_;
    captured_ = nullptr;
    if (GetCapture() == hwnd_) ReleaseCapture();
    // With no captured control, as after lost capture or a system move loop, the release is
    // ignored.
    if (!target) return;
    const TPoint lp = target == &form_ ? p : local(*target, p);
    const bool inside = target->clientRect().contains(lp);
    target->handleMouseUp(button, shiftFromKeys(keys), lp.x, lp.y, inside);
  }

  void setCursor() {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd_, &pt);
    TControl* c = controlAt({deviceToDesign(pt.x, dpi_), deviceToDesign(pt.y, dpi_)});
    // Only HandPoint shows the hand; any other cursor value, or no control, shows the arrow.
    const bool hand = c && c->cursor() == TCursor::HandPoint;
    SetCursor(LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
  }

  // The form gets the window's outer screen position and its client size in design units; syncing_
  // stops boundsChanged from resizing the window back.
  void syncBounds() {
    RECT r;
    GetWindowRect(hwnd_, &r);
    RECT c;
    GetClientRect(hwnd_, &c);
    syncing_ = true;
    form_.setBounds(r.left, r.top, deviceToDesign(c.right, dpi_), deviceToDesign(c.bottom, dpi_));
    syncing_ = false;
  }

  void createEdit(TEdit& edit) {
    // Edit windows start with zero size and without WS_VISIBLE; syncChildWindows places and shows
    // them.
    HWND h = CreateWindowExW(0, L"EDIT", edit.text().c_str(), WS_CHILD | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd_, nullptr,
                             instance_, nullptr);
    if (!h) return;
    edits_[&edit] = h;
  }

  void editFocused(HWND h) {
    for (auto& [edit, window] : edits_)
      if (window == h) form_.windowedControlFocused(*edit);
  }

  void editChanged(HWND h) {
    for (auto& [edit, window] : edits_) {
      if (window != h) continue;
      const int len = GetWindowTextLengthW(h);
      // One extra character for GetWindowTextW's terminating null, cut off again afterwards.
      std::wstring text(static_cast<std::size_t>(len) + 1, L'\0');
      GetWindowTextW(h, text.data(), len + 1);
      text.resize(static_cast<std::size_t>(len));
      edit->textEditedByUser(text);
    }
  }

  // Edit windows follow their controls' place, font and visibility, in the
  // pixels of the window's screen.
  void syncChildWindows() {
    // An edit's font is rebuilt only when its device-size description differs from the one last
    // sent, as after a resolution change.
    for (auto& [edit, window] : edits_) {
      const TPoint o = edit->formOrigin();
      TFont f = edit->font();
      f.height = designToDevice(f.height, dpi_);
      HFONT& font = editFonts_[edit];
      if (!font || editFontKey_[edit] != f) {
        if (font) DeleteObject(font);
        font = createFont(f);
        editFontKey_[edit] = f;
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
      }
      const TRect r = designToDevice(makeBounds(o.x, o.y, edit->width(), edit->height()), dpi_);
      SetWindowPos(window, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
      // SW_SHOWNA shows the edit without activating it.
      ShowWindow(window, edit->showing() ? SW_SHOWNA : SW_HIDE);
      EnableWindow(window, edit->enabled());
    }
  }

public:
  // The destructor calls this after DestroyWindow has taken the edit children too, so no edit
  // still uses a deleted font.
  void releaseEditFonts() {
    for (auto& [edit, font] : editFonts_)
      if (font) DeleteObject(font);
    editFonts_.clear();
  }

private:
  TForm& form_;
  HINSTANCE instance_;
  // A reference to the window system's handler, so one set after the window exists still applies;
  // the window system must outlive the host.
  const TErrorHandler& onError_;
  HWND hwnd_ = nullptr;
  int dpi_ = kPixelsPerInch;
  DWORD style_ = 0, exStyle_ = 0;
  TBackBuffer buffer_;
  TControl* hovered_ = nullptr;
  TControl* captured_ = nullptr;
  bool tracking_ = false;
  bool syncing_ = false;
  bool updatingEdit_ = false;
  std::map<UINT_PTR, TTimer*> timers_;
  std::map<TEdit*, HWND> edits_;
  std::map<TEdit*, HFONT> editFonts_;
  std::map<TEdit*, TFont> editFontKey_;
};

// Registered once per process; hCursor stays null so the class sets no cursor and WM_SETCURSOR
// chooses it.
void registerClasses(HINSTANCE instance) {
  static bool done = false;
  if (done) return;
  done = true;
  for (bool shadow : {false, true}) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = shadow ? CS_DROPSHADOW : 0;
    wc.lpfnWndProc = &TWin32FormHost::windowProc;
    wc.hInstance = instance;
    wc.hCursor = nullptr;
    wc.lpszClassName = shadow ? kShadowFormClass : kFormClass;
    RegisterClassExW(&wc);
  }
}

// Any window in a form, the form window or an edit child, leads to its top-level window; only
// windows of the two form classes are read as holding a host pointer.
TWin32FormHost* hostOfWindow(HWND hwnd) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root) return nullptr;
  wchar_t cls[64] = {};
  GetClassNameW(root, cls, 64);
  if (std::wstring(cls) != kFormClass && std::wstring(cls) != kShadowFormClass) return nullptr;
  return reinterpret_cast<TWin32FormHost*>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

// Called by the accessibility code on every request; null once the form has lost its host.
TForm* formOfWindow(HWND hwnd, int& dpi) {
  TWin32FormHost* host = hostOfWindow(hwnd);
  if (!host || !host->form().host()) return nullptr;
  dpi = host->dpi();
  return &host->form();
}

TShiftState keyboardShift() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= kShiftShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= kShiftCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= kShiftAlt;
  return s;
}

// Tab, Enter and Space go to the form before any control (the edit window
// included), as the platform's dialogs handle them.
bool dialogKey(const MSG& msg) {
  // Taken on WM_KEYDOWN before TranslateMessage, so a key the form handles produces no WM_CHAR.
  // Bit 30 of lParam is set when the key was already down, that is an auto-repeat.
  if (msg.message != WM_KEYDOWN) return false;
  TWin32FormHost* host = hostOfWindow(msg.hwnd);
  if (!host) return false;
  const bool repeat = (msg.lParam & (1 << 30)) != 0;
  return host->form().dialogKey(static_cast<std::uint16_t>(msg.wParam), keyboardShift(), repeat);
}

// Key preview: a character typed anywhere in a form reaches the form first.
bool previewKey(MSG& msg) {
  // The form may change the character or set it to 0; 0 swallows the message, anything else is
  // dispatched in its place.
  if (msg.message != WM_CHAR) return false;
  TWin32FormHost* host = hostOfWindow(msg.hwnd);
  if (!host || !host->form().keyPreview()) return false;
  wchar_t key = static_cast<wchar_t>(msg.wParam);
  host->form().keyPress(key);
  if (key == 0) return true;
  msg.wParam = key;
  return false;
}

// Dialog keys act on WM_KEYDOWN before translation; key preview acts on the WM_CHAR messages that
// TranslateMessage posts, which arrive through a later GetMessageW.
void dispatch(MSG& msg) {
  if (dialogKey(msg)) return;
  TranslateMessage(&msg);
  if (previewKey(msg)) return;
  DispatchMessageW(&msg);
}

struct DisabledWindows {
  HWND except;
  std::vector<HWND> windows;
};

// Disables each visible, enabled top-level window of the thread except the modal one, remembering
// it to enable again; returning TRUE continues the enumeration.
BOOL CALLBACK disableOne(HWND hwnd, LPARAM param) {
  auto* d = reinterpret_cast<DisabledWindows*>(param);
  if (hwnd != d->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    d->windows.push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

struct TWin32WindowSystem::Impl {
  HINSTANCE instance;
  TWin32Dwm dwm;
  TErrorHandler onError;
};

TWin32WindowSystem::TWin32WindowSystem(void* instance) : impl_(std::make_unique<Impl>()) {
  // A null instance means the executable's own module.
  impl_->instance = instance ? static_cast<HINSTANCE>(instance) : GetModuleHandleW(nullptr);
  registerClasses(impl_->instance);
}

TWin32WindowSystem::~TWin32WindowSystem() = default;

// RtlGetVersion is tried first and returns 0 on success; otherwise the major version is the low
// byte of GetVersion's low word.
int TWin32WindowSystem::platformMajorVersion() {
  using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
  static const auto rtlGetVersion =
      procAs<Fn>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (rtlGetVersion && rtlGetVersion(&v) == 0) return static_cast<int>(v.dwMajorVersion);
  return LOBYTE(LOWORD(GetVersion()));
}

IDesktopWindowManager& TWin32WindowSystem::dwm() { return impl_->dwm; }

std::uint16_t TWin32WindowSystem::userInterfaceLanguage() { return GetUserDefaultUILanguage(); }

std::unique_ptr<TCanvas> makeBitmapCanvas(int width, int height, int dpi) {
  return std::make_unique<TBitmapCanvas>(width, height, dpi);
}

// The primary screen's size in pixels.
TSize TWin32WindowSystem::screenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// On first request the host makes the window with the active window as owner, the form takes
// ownership of the host, createWindowHandle runs, and finish adds edits and timers; a failed
// creation frees the host and returns null.
void* TWin32WindowSystem::windowOf(TForm& form) {
  if (form.host()) return reinterpret_cast<void*>(form.host()->handle());
  TCreateParams params;
  form.createParams(params);
  auto host = std::make_unique<TWin32FormHost>(form, impl_->instance, impl_->onError);
  TWin32FormHost* raw = host.get();
  if (!raw->create(params, GetActiveWindow(), screenSize())) return nullptr;
  form.attachHost(std::move(host));
  form.createWindowHandle();
  raw->finish();
  return raw->hwnd();
}

void TWin32WindowSystem::show(TForm& form) {
  HWND hwnd = static_cast<HWND>(windowOf(form));
  if (!hwnd) return;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  if (form.onShow) form.onShow(&form);
}

void TWin32WindowSystem::runModal(TForm& form) {
  HWND hwnd = static_cast<HWND>(windowOf(form));
  // When no window can be made, the form ends at once with Cancel.
  if (!hwnd) {
    form.setModalResult(kModalResultCancel);
    return;
  }
  DisabledWindows disabled{hwnd, {}};
  EnumThreadWindows(GetCurrentThreadId(), &disableOne, reinterpret_cast<LPARAM>(&disabled));
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  if (form.onShow) form.onShow(&form);
  MSG msg;
  // WM_QUIT (0) ends the modal run as Cancel and is posted again with its exit code so the outer
  // loop ends too; -1, an error, also cancels.
  while (form.modalResult() == kModalResultNone) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      form.setModalResult(kModalResultCancel);
      break;
    }
    dispatch(msg);
  }
  // Other windows are enabled again before the form hides, so activation can pass back to them;
  // then the host and its window are destroyed.
  for (HWND w : disabled.windows) EnableWindow(w, TRUE);
  ShowWindow(hwnd, SW_HIDE);
  form.destroyHost();
}

void TWin32WindowSystem::setUnhandledErrorHandler(std::function<void(std::exception_ptr)> handler) {
  impl_->onError = std::move(handler);
}

// Returns the exit code carried by WM_QUIT, or 0 when GetMessageW failed.
int TWin32WindowSystem::runMessageLoop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) dispatch(msg);
  return got == 0 ? static_cast<int>(msg.wParam) : 0;
}

}  // namespace ws::ui
