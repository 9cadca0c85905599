// The form framework on real windows: resources, window styles, the modal
// loop with its key preview, timers and the edit window.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/AppError.h"
#include "common/Win32Adapters.h"
#include "ReadAccessible.h"
#include "ui/EmbeddedPictures.h"
#include "ui/Obj_CommLangForm.h"
#include "ui/TextImageButton.h"
#include "ui/UntConfirmbox.h"
#include "ui/UntMsgBox.h"
#include "ui/Win32WindowSystem.h"

namespace ws::ui {
namespace {

// Each test gets its own resources, window system and context; ctx is declared after the other two
// because members are built in declaration order and ctx refers to both.
class Win32Ui : public ::testing::Test {
protected:
  TWin32Resources resources;
  TWin32WindowSystem windows;
  TUiContext ctx{resources, windows};
};

// Packs client coordinates into a mouse message's lParam, x in the low word and y in the high
// word.
LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// Resource types are matched in any case, so "file" and "FILE" both resolve; a failed load throws
// EAppError and leaves the picture loaded before it (width 200) unchanged.
TEST_F(Win32Ui, PicturesFromTheProgramsResourcesInAnyCase) {
  TPicture pic;
  loadResourcePicture(resources, pic, L"logo", L"file");
  EXPECT_EQ(pic.width(), 96);
  EXPECT_EQ(pic.colorType(), kPngRgba);
  loadResourcePicture(resources, pic, L"Btn_Msg_Over", L"FILE");
  EXPECT_EQ(pic.width(), 200);
  EXPECT_THROW(loadResourcePicture(resources, pic, L"nothere", L"file"), EAppError);
  EXPECT_EQ(pic.width(), 200);
}

// The 23.99 height is cut to 23 and centred in the 30-pixel box: (30 - 23) / 2 gives the top of 3.
TEST(Win32UiPrecision, ProportionalRatioInExtendedPrecisionOnTheTarget) {
  // 100 / (200/48) is 23.99.. in extended precision (24 in double arithmetic).
  EXPECT_EQ(pictureDrawingRect(200, 48, 100, 30, false, true), makeBounds(0, 3, 100, 23));
}

// The box is centred horizontally: on a 1920-pixel-wide screen its left edge is (1920 - 442) / 2 =
// 739. Its window class also carries no drop shadow.
TEST_F(Win32Ui, BorderlessPopupCentredOnTheScreen) {
  TFrmMsgBox box(ctx, L"m");
  HWND hwnd = static_cast<HWND>(windows.windowOf(box));
  ASSERT_NE(hwnd, nullptr);
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 442);
  EXPECT_EQ(r.bottom - r.top, 192);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 442) / 2);
  EXPECT_GE(windows.platformMajorVersion(), 6);
  EXPECT_EQ(GetClassLongW(hwnd, GCL_STYLE) & CS_DROPSHADOW, 0u);
  // Whatever the desktop window manager answers, the notification gets an answer.
  SendMessageW(hwnd, WM_DWMCOMPOSITIONCHANGED, 0, 0);
}

// Runs steps against the modal form's window once it shows.
void onShowPost(TForm& form, TWin32WindowSystem& windows, std::function<void(HWND)> steps) {
  // The handler keeps form and windows by reference, so both must outlive the modal loop. Messages
  // the steps post wait in the queue until the modal loop takes them.
  form.onShow = [&form, &windows, steps](TComponent*) { steps(static_cast<HWND>(windows.windowOf(form))); };
}

// Moving, pressing and releasing at (231, 163), the first button's place in design units, makes
// one click, and the box ends with Ok.
TEST_F(Win32Ui, ClickOnTheFirstButtonEndsWithOk) {
  TFrmConfirmbox box(ctx, L"q", true);
  onShowPost(box, windows, [](HWND h) {
    PostMessageW(h, WM_MOUSEMOVE, 0, at(231, 163));
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at(231, 163));
    PostMessageW(h, WM_LBUTTONUP, 0, at(231, 163));
  });
  EXPECT_EQ(box.showModal(), kModalResultOk);
}

// The press lands on the button but the release lands at (100, 163), so no click happens. The
// posted Esc ends the loop with Cancel, which shows that the button did nothing.
TEST_F(Win32Ui, ReleaseOffTheButtonIsNoClick) {
  TFrmConfirmbox box(ctx, L"q", true);
  onShowPost(box, windows, [](HWND h) {
    PostMessageW(h, WM_MOUSEMOVE, 0, at(231, 163));
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at(231, 163));
    PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, at(100, 163));
    PostMessageW(h, WM_LBUTTONUP, 0, at(100, 163));
    PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(box.showModal(), kModalResultCancel);
}

TEST_F(Win32Ui, EnterPressesTheDefaultButtonAndEscCancels) {
  // Each case's keys are posted in order, with lParam 1 as the repeat count. The streamed key
  // count tells a maintainer which case failed.
  const struct {
    std::vector<WPARAM> keys;
    int result;
  } cases[] = {
      {{VK_RETURN}, kModalResultOk},
      {{VK_ESCAPE}, kModalResultCancel},
      {{VK_TAB, VK_RETURN}, kModalResultCancel},  // Tab to the close button
      {{VK_TAB, VK_TAB, VK_SPACE}, kModalResultOk},
  };
  for (const auto& c : cases) {
    TFrmMsgBox box(ctx, L"m");
    onShowPost(box, windows, [&c](HWND h) {
      for (WPARAM key : c.keys) PostMessageW(h, WM_KEYDOWN, key, 1);
    });
    EXPECT_EQ(box.showModal(), c.result) << c.keys.size();
  }
}

// The timer fires every 10 ms. The third tick sets result 5, which ends showModal, and ticks still
// being 3 afterwards shows that no tick ran once the loop was over.
TEST_F(Win32Ui, TimersTickWhileTheFormIsModal) {
  TCommLangForm form(ctx, nullptr, [](TForm& f) {
    f.setName(L"FrmTimer");
    f.setBounds(0, 0, 100, 80);
    f.add<TTimer>(L"tmr").setInterval(10);
  }, true);
  int ticks = 0;
  auto* timer = form.find<TTimer>(L"tmr");
  timer->onTimer = [&](TComponent*) {
    if (++ticks == 3) form.setModalResult(5);
  };
  EXPECT_EQ(form.showModal(), 5);
  EXPECT_EQ(ticks, 3);
}

// WM_CLOSE is a request the form may refuse; WM_QUERYENDSESSION asks the form
// whether the session may end.
TEST_F(Win32Ui, CloseRequestAndSessionEndReachTheForm) {
  // While onCloseRequest is set, WM_CLOSE only counts a request: the window stays visible and
  // onClose is not called.
  TCommLangForm form(ctx, nullptr, [](TForm& f) {
    f.setName(L"FrmBusy");
    f.setBounds(0, 0, 100, 80);
  }, true);
  int requests = 0, closes = 0;
  std::wstring busy = L"busy";
  form.onCloseRequest = [&](TComponent*) { ++requests; };
  form.onClose = [&](TComponent*) { ++closes; };
  form.onQueryEndSession = [&] { return busy; };
  HWND h = static_cast<HWND>(windows.windowOf(form));
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(IsWindowVisible(h)) << "the handler decides";
  // A non-empty answer from onQueryEndSession refuses the session end (FALSE), and an empty one
  // allows it (TRUE).
  EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), FALSE);
  busy.clear();
  EXPECT_EQ(SendMessageW(h, WM_QUERYENDSESSION, 0, 0), TRUE);
  // With the handler cleared, the next WM_CLOSE really closes the form: onClose runs once and the
  // window is hidden.
  form.onCloseRequest = nullptr;
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(IsWindowVisible(h)) << "without a handler the form closes";
}

// An exception escaping a handler cannot pass the system's frames around the
// window procedure: it goes to the window system's handler instead.
TEST_F(Win32Ui, ErrorEscapingAHandlerReachesTheErrorHandler) {
  // The timer handler throws on each tick. The error handler stores the message and sets result 7,
  // which is the only thing that ends this loop.
  TCommLangForm form(ctx, nullptr, [](TForm& f) {
    f.setName(L"FrmThrow");
    f.setBounds(0, 0, 100, 80);
    f.add<TTimer>(L"tmr").setInterval(10);
  }, true);
  std::wstring caught;
  windows.setUnhandledErrorHandler([&](std::exception_ptr error) {
    caught = describeException(error);
    form.setModalResult(7);
  });
  form.find<TTimer>(L"tmr")->onTimer = [](TComponent*) { throw std::runtime_error("out of luck"); };
  EXPECT_EQ(form.showModal(), 7);
  EXPECT_EQ(caught, L"out of luck");
}

// The edit's text set at design time shows up in the EDIT child window, and text put into that
// child comes back through edit->text() after the loop.
TEST_F(Win32Ui, EditIsARealWindowMirroredIntoTheControl) {
  TCommLangForm form(ctx, nullptr, [](TForm& f) {
    f.setName(L"FrmEdit");
    f.setBounds(0, 0, 300, 80);
    TEdit& e = f.add<TEdit>(L"edtPath");
    e.setParent(&f);
    e.setBounds(10, 10, 200, 22);
    e.setText(L"C:\\first");
  }, true);
  auto* edit = form.find<TEdit>(L"edtPath");
  std::wstring seen;
  form.onShow = [&](TComponent*) {
    HWND h = static_cast<HWND>(windows.windowOf(form));
    // The form holds a single edit, so the first child window of class EDIT is that edit.
    HWND child = FindWindowExW(h, nullptr, L"EDIT", nullptr);
    ASSERT_NE(child, nullptr);
    wchar_t text[64] = {};
    GetWindowTextW(child, text, 64);
    seen = text;
    SetWindowTextW(child, L"D:\\typed");
    form.setModalResult(1);
  };
  form.showModal();
  EXPECT_EQ(seen, L"C:\\first");
  EXPECT_EQ(edit->text(), L"D:\\typed");
}

// ---- the resolution of the screen ----

SIZE clientSize(HWND h) {
  // A client rectangle always starts at 0,0, so its right and bottom are the width and height.
  RECT r{};
  GetClientRect(h, &r);
  return {r.right, r.bottom};
}

// Sizes scale by dpi/96. At 144 dpi the client area is 663 by 288 before the change and 884 by 384
// at twice that resolution.
TEST_F(Win32Ui, TheWindowIsItsDesignAtTheScreensResolutionAndFollowsAChange) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  TFrmConfirmbox box(ctx, L"q", true);
  SIZE before{}, after{};
  onShowPost(box, windows, [&](HWND h) {
    before = clientSize(h);
    // Only the suggested left and top matter here; the test checks that left becomes 40.
    RECT suggested{40, 30, 0, 0};
    // Moved to a screen of twice the resolution of this one.
    SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi), reinterpret_cast<LPARAM>(&suggested));
    after = clientSize(h);
    // "是" where the design puts it, in the new screen's pixels.
    const LPARAM yes = at(MulDiv(231, 2 * dpi, 96), MulDiv(163, 2 * dpi, 96));
    PostMessageW(h, WM_MOUSEMOVE, 0, yes);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, yes);
    PostMessageW(h, WM_LBUTTONUP, 0, yes);
  });
  EXPECT_EQ(box.showModal(), kModalResultOk);
  EXPECT_EQ(before.cx, MulDiv(442, dpi, 96));
  EXPECT_EQ(before.cy, MulDiv(192, dpi, 96));
  EXPECT_EQ(after.cx, MulDiv(442, 2 * dpi, 96));
  EXPECT_EQ(after.cy, MulDiv(192, 2 * dpi, 96));
  EXPECT_EQ(box.left(), 40) << "where the platform suggested";
  // The window's pixels follow the resolution, while the form's own geometry stays at 442 design
  // units.
  EXPECT_EQ(box.width(), 442) << "the layout stays in design units";
}

// ---- screen readers: the controls read back through the accessibility interface ----

class Win32Accessible : public Win32Ui {
protected:
  // COM is set up for each test of this fixture, because the accessibility calls need it.
  Win32Accessible() { CoInitialize(nullptr); }
  ~Win32Accessible() override { CoUninitialize(); }
};

TEST_F(Win32Accessible, TheConfirmationsButtonsAreReadWithNameAndRole) {
  // With false, 否 is the highlighted button, as the check on read[3] expects.
  TFrmConfirmbox box(ctx, L"q", false);
  std::vector<test::TReadElement> read;
  onShowPost(box, windows, [&read](HWND h) {
    IAccessible* acc = nullptr;
    // The helper hands back the interface with a reference that this code releases, or leaves acc
    // null if none was found.
    read = test::readAccessibleChildren(h, &acc);
    if (!acc) return;
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_I4;
    // Child id 0 is the window itself, so id 3 is the third element, read[2]. Its default action
    // presses the button.
    yes.lVal = 3;  // the third element: "是"
    acc->accDoDefaultAction(yes);
    acc->Release();
  });
  EXPECT_EQ(box.showModal(), kModalResultOk) << "the screen reader pressed 是";
  ASSERT_EQ(read.size(), 5u);
  // The five elements are in reading order: title, message, then the three buttons.
  const std::wstring names[] = {L"\u63D0\u793A", L"q", L"\u662F", L"\u5426", L"\u5173\u95ED"};
  const long roles[] = {ROLE_SYSTEM_STATICTEXT, ROLE_SYSTEM_STATICTEXT, ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_PUSHBUTTON,
                        ROLE_SYSTEM_PUSHBUTTON};
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, names[i]) << i;
    EXPECT_EQ(read[i].role, roles[i]) << i;
  }
  EXPECT_TRUE(read[3].state & STATE_SYSTEM_DEFAULT) << "否 is the highlighted button";
  EXPECT_TRUE(read[3].state & STATE_SYSTEM_FOCUSABLE);
}

}  // namespace
}  // namespace ws::ui
