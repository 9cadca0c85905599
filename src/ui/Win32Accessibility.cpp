/*
 * Exposes a form's windowless controls to Windows accessibility clients through IAccessible.
 * answerGetObject serves requests for OBJID_CLIENT by creating a TFormAccessible for the window
 * and passing it to LresultFromObject. Every call on that object rebuilds a fresh view through the
 * formOf callback. Child ids are the 1-based positions in the form's current accessibleElements
 * list, and CHILDID_SELF (0) is the form itself. The notify functions raise focus and value events
 * with the same numbering.
 */
#include "ui/Win32Accessibility.h"

#include <oleacc.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/Win32SystemLibrary.h"

namespace ws::ui {
namespace {

constexpr wchar_t kActionPress[] = L"Press";
constexpr wchar_t kActionJump[] = L"Jump";

// oleacc is no KnownDLL: loaded from the system folder only, once.
TSystemLibrary& oleacc() {
  static TSystemLibrary library(L"oleacc.dll");
  return library;
}

// Any role without a match, including None, is reported as a client area.
long roleOf(TAccessibleRole role) {
  switch (role) {
    case TAccessibleRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case TAccessibleRole::Link: return ROLE_SYSTEM_LINK;
    case TAccessibleRole::StaticText: return ROLE_SYSTEM_STATICTEXT;
    case TAccessibleRole::ProgressBar: return ROLE_SYSTEM_PROGRESSBAR;
    case TAccessibleRole::Text: return ROLE_SYSTEM_TEXT;
    case TAccessibleRole::None: break;
  }
  return ROLE_SYSTEM_CLIENT;
}

// Links are also marked linked, and static text and progress bars read-only. For example, an
// enabled, focused, focusable default button yields FOCUSABLE | FOCUSED | DEFAULT.
long stateOf(const TAccessibleElement& e) {
  long state = 0;
  if (!e.enabled) state |= STATE_SYSTEM_UNAVAILABLE;
  if (e.focusable) state |= STATE_SYSTEM_FOCUSABLE;
  if (e.focused) state |= STATE_SYSTEM_FOCUSED;
  if (e.isDefault) state |= STATE_SYSTEM_DEFAULT;
  if (e.role == TAccessibleRole::Link) state |= STATE_SYSTEM_LINKED;
  if (e.role == TAccessibleRole::StaticText || e.role == TAccessibleRole::ProgressBar) state |= STATE_SYSTEM_READONLY;
  return state;
}

// The caller owns the allocated BSTR. An empty text yields S_FALSE with a null string instead of
// an empty one.
HRESULT giveText(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

void giveChild(long id, VARIANT* out) {
  VariantInit(out);
  out->vt = VT_I4;
  out->lVal = id;
}

class TFormAccessible final : public IAccessible {
public:
  // Only the window handle and lookup callback are held; the form is fetched anew on each call.
  // Calls made after the window or form is gone return RPC_E_DISCONNECTED.
  TFormAccessible(HWND hwnd, TFormOfWindow formOf) : hwnd_(hwnd), formOf_(formOf) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // All three interfaces get the same pointer, since IAccessible derives from IDispatch and
    // IUnknown.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The object deletes itself at the last release. The atomic count keeps concurrent AddRef and
  // Release consistent.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: the interface is used by its v-table only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    using Fn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    // The parent is the window's standard accessible object, created through oleacc. If oleacc or
    // the function cannot be found, or the window is gone, there is no parent.
    auto create = oleacc().find<Fn>("CreateStdAccessibleObject");
    if (!create || !IsWindow(hwnd_)) return S_FALSE;
    return create(hwnd_, OBJID_WINDOW, __uuidof(IDispatch), reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    *count = static_cast<LONG>(v.elements.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
    if (!child) return E_POINTER;
    *child = nullptr;
    return S_FALSE;  // the children are simple elements of this object
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override {
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    // The form's own name is its caption; children use the name from their element.
    if (isSelf(id)) return giveText(v.form->caption(), name);
    const TAccessibleElement* e = element(v, id);
    return e ? giveText(e->name, name) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT id, BSTR* value) override {
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    if (isSelf(id)) return giveText({}, value);
    const TAccessibleElement* e = element(v, id);
    return e ? giveText(e->value, value) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override { return giveText({}, text); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) override {
    if (!role) return E_POINTER;
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    // The form reports ROLE_SYSTEM_CLIENT. An id that is neither 0 nor a valid child is rejected.
    const TAccessibleElement* e = isSelf(id) ? nullptr : element(v, id);
    if (!isSelf(id) && !e) return E_INVALIDARG;
    giveChild(e ? roleOf(e->role) : ROLE_SYSTEM_CLIENT, role);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) override {
    if (!state) return E_POINTER;
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    if (isSelf(id)) {
      giveChild(GetFocus() == hwnd_ ? STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED : STATE_SYSTEM_FOCUSABLE, state);
      return S_OK;
    }
    const TAccessibleElement* e = element(v, id);
    if (!e) return E_INVALIDARG;
    giveChild(stateOf(*e), state);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* text) override { return giveText({}, text); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* text) override { return giveText({}, text); }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    VariantInit(focus);
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    if (GetFocus() != hwnd_) return S_FALSE;
    // If several elements claim focus, the last one wins. With none, the form itself is reported.
    for (std::size_t i = 0; i < v.elements.size(); ++i)
      if (v.elements[i].focused) giveChild(static_cast<long>(i + 1), focus);
    if (focus->vt == VT_EMPTY) giveChild(CHILDID_SELF, focus);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection) VariantInit(selection);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override {
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    const TAccessibleElement* e = isSelf(id) ? nullptr : element(v, id);
    // Only focusable children have an action: Jump for links, Press for everything else. The form
    // and other children get an empty action.
    if (!e || !e->focusable) return giveText({}, action);
    return giveText(e->role == TAccessibleRole::Link ? kActionJump : kActionPress, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) override {
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    const TAccessibleElement* e = element(v, id);
    // Only SELFLAG_TAKEFOCUS is handled. The window takes keyboard focus first, then the form
    // moves focus to the element's control.
    if (!e || !(flags & SELFLAG_TAKEFOCUS)) return E_INVALIDARG;
    SetFocus(hwnd_);
    v.form->setFocusedControl(e->control);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* w, LONG* h, VARIANT id) override {
    if (!x || !y || !w || !h) return E_POINTER;
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    TRect r = v.form->clientRect();
    if (!isSelf(id)) {
      const TAccessibleElement* e = element(v, id);
      if (!e) return E_INVALIDARG;
      r = e->bounds;
    }
    // Bounds are in design units. They are scaled to device pixels for the window's dpi before
    // being made screen-relative.
    const TRect d = designToDevice(r, v.dpi);
    POINT origin{d.left, d.top};
    ClientToScreen(hwnd_, &origin);
    *x = origin.x, *y = origin.y, *w = d.width(), *h = d.height();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG dir, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    VariantInit(end);
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    const long count = static_cast<long>(v.elements.size());
    // Non-VT_I4 or unknown starts become -1, which every direction turns into S_FALSE.
    long from = isSelf(start) ? 0 : (start.vt == VT_I4 ? start.lVal : -1);
    long to = 0;
    switch (dir) {
      case NAVDIR_FIRSTCHILD: to = isSelf(start) && count ? 1 : 0; break;
      case NAVDIR_LASTCHILD: to = isSelf(start) ? count : 0; break;
      // Navigation stays within 1..count and never wraps. With three elements, NEXT from 3 and
      // PREVIOUS from 1 both return S_FALSE.
      case NAVDIR_NEXT: to = from >= 1 && from < count ? from + 1 : 0; break;
      case NAVDIR_PREVIOUS: to = from > 1 && from <= count ? from - 1 : 0; break;
      default: return E_NOTIMPL;
    }
    if (to == 0) return S_FALSE;
    giveChild(to, end);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    VariantInit(hit);
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    POINT p{x, y};
    ScreenToClient(hwnd_, &p);
    // The screen point becomes client pixels, then design units, to match the element bounds.
    const TPoint at{deviceToDesign(p.x, v.dpi), deviceToDesign(p.y, v.dpi)};
    if (!v.form->clientRect().contains(at)) return S_FALSE;
    // The front-most element under the point: the last one drawn.
    long id = CHILDID_SELF;
    for (std::size_t i = 0; i < v.elements.size(); ++i)
      if (v.elements[i].bounds.contains(at)) id = static_cast<long>(i + 1);
    giveChild(id, hit);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override {
    TView v = view();
    if (!v.form) return RPC_E_DISCONNECTED;
    const TAccessibleElement* e = element(v, id);
    if (!e || !e->focusable) return DISP_E_MEMBERNOTFOUND;
    // The press is posted as a zero-based element index rather than run here, so it happens later
    // through the window's message queue.
    PostMessageW(hwnd_, kMsgPressAccessible, id.lVal - 1, 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
  struct TView {
    TForm* form = nullptr;
    int dpi = kPixelsPerInch;
    std::vector<TAccessibleElement> elements;
  };

  // Returns a view with a null form when the window or its form is gone, which callers report as
  // disconnected. formOf_ also fills in the dpi.
  TView view() {
    TView v;
    if (!IsWindow(hwnd_)) return v;
    v.form = formOf_(hwnd_, v.dpi);
    if (v.form) v.elements = v.form->accessibleElements();
    return v;
  }
  static bool isSelf(const VARIANT& id) { return id.vt == VT_I4 && id.lVal == CHILDID_SELF; }
  static const TAccessibleElement* element(const TView& v, const VARIANT& id) {
    // Rejects non-VT_I4 ids, 0 and ids past the end. With two elements, ids 1 and 2 map to indices
    // 0 and 1.
    if (id.vt != VT_I4 || id.lVal < 1 || id.lVal > static_cast<long>(v.elements.size())) return nullptr;
    return &v.elements[static_cast<std::size_t>(id.lVal - 1)];
  }

  // Starts at 1 for the creator's reference, which answerGetObject releases.
  std::atomic<ULONG> refs_{1};
  HWND hwnd_;
  TFormOfWindow formOf_;
};

// Returns the control's 1-based child id in the order the accessible object uses, or CHILDID_SELF
// when the control has no element.
long childIdOf(TForm& form, const TControl* control) {
  const std::vector<TAccessibleElement> elements = form.accessibleElements();
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i].control == control) return static_cast<long>(i + 1);
  return CHILDID_SELF;
}

}  // namespace

LRESULT answerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam, TFormOfWindow formOf) {
  // Only the client object is served. Any other object id, or a missing oleacc function, yields 0.
  if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
  using Fn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  auto toResult = oleacc().find<Fn>("LresultFromObject");
  if (!toResult) return 0;
  auto* object = new TFormAccessible(hwnd, formOf);
  // LresultFromObject keeps its own reference, so the creation reference is dropped right after. A
  // failure code becomes 0.
  const LRESULT result = toResult(__uuidof(IAccessible), wParam, object);
  object->Release();
  return result > 0 ? result : 0;
}

void notifyAccessibleFocus(HWND hwnd, TForm& form) {
  TControl* focused = form.focusedControl();
  // Windowed controls are skipped; only windowless ones are reported as children of the client
  // object.
  if (!focused || focused->isWindowed()) return;
  NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, childIdOf(form, focused));
}

void notifyAccessibleValue(HWND hwnd, TForm& form, TControl& control) {
  const long id = childIdOf(form, &control);
  if (id != CHILDID_SELF) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, id);
}

}  // namespace ws::ui
