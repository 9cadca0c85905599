/*
 * Checks the form layer against fake resources and a fake window system. windows.whileModal runs
 * inside showModal, and hostOf gives the fake host that records sent and passed-on messages. It
 * covers the common form settings, Esc handling, translation from the "Lang" text resource, and
 * drag handles that turn a press on background controls into a window move. It also covers DWM
 * shadow setup by OS version, the modal results, Enter handling and layout of the three dialogs,
 * and painting and hit-testing of nested, hidden and aligned controls. The Forms fixture adds the
 * skin first, because dialogs load pictures when constructed.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "common/AppError.h"
#include "ui/ImgBtnEx.h"
#include "ui/Obj_CommLangForm.h"
#include "ui/TextImageButton.h"
#include "ui/UntCheckIfInstalled.h"
#include "ui/UntConfirmbox.h"
#include "ui/UntMsgBox.h"

namespace ws::ui {
namespace {

class Forms : public ::testing::Test, protected test::UiFixtureBase {
protected:
  Forms() { test::addSkin(res); }
};

// ---- Esc and the form settings ----

TEST_F(Forms, CommFormSettings) {
  // Font name and size come from the constructor arguments; the null arguments leave owner and the
  // last parameter unset.
  TCommForm form(ctx, nullptr, L"Arial", 12, nullptr);
  EXPECT_TRUE(form.keyPreview());
  EXPECT_EQ(form.position(), TPosition::ScreenCenter);
  EXPECT_FALSE(form.autoScroll());
  EXPECT_EQ(form.font().name, L"Arial");
  EXPECT_EQ(form.font().size(), 12);
}

TEST_F(Forms, EscEndsAModalFormWithCancelAndOtherKeysPass) {
  // With the trailing true the form gets key preview, translation and drag handles, which the
  // plain construction in the next test does not.
  TCommLangForm form(ctx, nullptr, [](TForm& f) { f.setName(L"FrmX"); }, true);
  EXPECT_EQ(form.font().name, L"Tahoma");
  EXPECT_EQ(form.font().size(), 9);
  // keyPress takes the character by reference: Esc is zeroed once handled, while other characters
  // come back unchanged.
  wchar_t other = L'a', enter = 13, esc = kKeyEscape;
  windows.whileModal = [&](TForm& f) {
    f.keyPress(other);
    f.keyPress(enter);
    // Neither an ordinary character nor Enter as a character ends the modal loop.
    EXPECT_EQ(f.modalResult(), kModalResultNone);
    f.keyPress(esc);
  };
  EXPECT_EQ(form.showModal(), kModalResultCancel);
  EXPECT_EQ(other, L'a');
  EXPECT_EQ(enter, 13);
  EXPECT_EQ(esc, 0);
}

TEST_F(Forms, PlainConstructionSkipsEscTranslationAndDragHandles) {
  // The section is the form name and the key is the control name followed by Text; plain
  // construction ignores it, leaving the caption empty.
  res.addText(L"EN", L"Lang", "[FrmMain]\nlblTextText=translated");
  TCommLangForm form(ctx, nullptr, [](TForm& f) {
    f.setName(L"FrmMain");
    f.add<TLabel>(L"lblText").setParent(&f);
  });
  EXPECT_FALSE(form.keyPreview());
  EXPECT_EQ(form.find<TLabel>(L"lblText")->caption(), L"");
  EXPECT_FALSE(form.onMouseDown);
  EXPECT_FALSE(form.find<TLabel>(L"lblText")->onMouseDown);
  // Switching drag on later assigns handlers even to a plainly built form.
  form.setbMouseDownToMoveClient(true);
  EXPECT_TRUE(form.find<TLabel>(L"lblText")->onMouseDown);
}

TEST_F(Forms, DialogConstructionTranslatesTheForm) {
  res.addText(L"EN", L"Lang", "[FrmMsgBox]\nlblCaptionText=Notice");
  TFrmMsgBox box(ctx, L"m");
  EXPECT_EQ(box.lblCaption->caption(), L"Notice");
}

// ---- drag handles ----

class DragHandles : public Forms {
protected:
  // One control of each class involved, some with their own click or mouse-down handlers, to show
  // which ones become drag handles.
  static void design(TForm& f) {
    f.setName(L"FrmDrag");
    const auto place = [&f](TControl& c) { c.setParent(&f); };
    place(f.add<TImage>(L"img"));
    TImage& clickable = f.add<TImage>(L"imgClick");
    clickable.onClick = [](TComponent*) {};
    place(clickable);
    place(f.add<TLabel>(L"lbl"));
    TLabel& lblClick = f.add<TLabel>(L"lblClick");
    lblClick.onClick = [](TComponent*) {};
    place(lblClick);
    place(f.add<TPanel>(L"pnl"));
    TPanel& own = f.add<TPanel>(L"pnlOwn");
    own.onMouseDown = [](TComponent*, TMouseButton, TShiftState, int, int) { ++ownPanelPresses; };
    place(own);
    TGroupBox& grp = f.add<TGroupBox>(L"grp");
    grp.onClick = [](TComponent*) {};
    place(grp);
    place(f.add<TImgBtnEx>(L"closeBtn"));
    place(f.add<TTextImageButton>(L"textBtn"));
    place(f.add<TEdit>(L"edt"));
  }
  bool handle(TCommLangForm& f, const wchar_t* name) {
    // A drag handle shows up as an assigned onMouseDown.
    return static_cast<bool>(f.find<TControl>(name)->onMouseDown);
  }
  static inline int ownPanelPresses = 0;
};

TEST_F(DragHandles, AssignedByExactClassName) {
  TCommLangForm form(ctx, nullptr, &DragHandles::design, true);
  EXPECT_TRUE(form.onMouseDown);
  const struct {
    const wchar_t* name;
    bool handle;
  } expected[] = {{L"img", true},       {L"imgClick", false}, {L"lbl", true},     {L"lblClick", false},
                  {L"pnl", true},       {L"grp", true},       {L"closeBtn", false}, {L"textBtn", false},
                  {L"edt", false}};
  for (const auto& e : expected) EXPECT_EQ(handle(form, e.name), e.handle) << std::string(e.name, e.name + wcslen(e.name));
  ownPanelPresses = 0;
  // The panel that had its own onMouseDown still runs it.
  form.find<TPanel>(L"pnlOwn")->handleMouseDown(TMouseButton::Left, 0, 1, 1);
  EXPECT_EQ(ownPanelPresses, 1) << "a panel keeps its own handler";
}

TEST_F(DragHandles, SwitchedOffRemovesAllButThePanelsHandler) {
  TCommLangForm form(ctx, nullptr, &DragHandles::design, true);
  form.setbMouseDownToMoveClient(false);
  EXPECT_FALSE(form.bMouseDownToMoveClient());
  EXPECT_FALSE(form.onMouseDown);
  // Switching off clears the handles of images, labels and group boxes, but the plain panel still
  // has an onMouseDown.
  for (const wchar_t* name : {L"img", L"lbl", L"grp"}) EXPECT_FALSE(handle(form, name));
  EXPECT_TRUE(handle(form, L"pnl"));
}

// Handles are assigned only to controls present at construction.
TEST_F(DragHandles, ControlsAddedLaterAreNoHandles) {
  TCommLangForm form(ctx, nullptr, &DragHandles::design, true);
  TLabel& late = form.add<TLabel>(L"late");
  late.setParent(&form);
  EXPECT_FALSE(late.onMouseDown);
}

// Right and left buttons both start the move, each sending one message with these fixed parameters
// and releasing the mouse capture once.
TEST_F(DragHandles, AnyMouseButtonStartsTheSystemMove) {
  TCommLangForm form(ctx, nullptr, &DragHandles::design, true);
  fakes::FakeFormHost& host = windows.hostOf(form);
  form.find<TImage>(L"img")->handleMouseDown(TMouseButton::Right, 0, 3, 4);
  form.find<TLabel>(L"lbl")->handleMouseDown(TMouseButton::Left, 0, 3, 4);
  ASSERT_EQ(host.sent.size(), 2u);
  for (const TMessage& m : host.sent) {
    EXPECT_EQ(m.msg, 0x0112u);
    EXPECT_EQ(m.wParam, 0xF012u);
    EXPECT_EQ(m.lParam, 0);
  }
  EXPECT_EQ(host.captureReleases, 2);
}

// ---- window-level behaviour ----

class WindowLevel : public Forms {
protected:
  std::unique_ptr<TCommLangForm> makeForm() {
    return std::make_unique<TCommLangForm>(ctx, nullptr, [](TForm& f) { f.setName(L"FrmW"); }, true);
  }
};

TEST_F(WindowLevel, BeforeVistaAPlainPopupWithClassShadowAndNoDwm) {
  // Major version 5 makes creation use exactly the popup style with the class drop shadow, and
  // makes no DWM calls.
  windows.majorVersion = 5;
  auto form = makeForm();
  fakes::FakeFormHost& host = windows.hostOf(*form);
  EXPECT_EQ(windows.lastParams.style, kStylePopup);
  EXPECT_TRUE(windows.lastParams.classStyle & kClassStyleDropShadow);
  EXPECT_TRUE(windows.dwmCalls.empty());
  // The result field 77 is there to see whether the message is answered; before that version it is
  // passed on untouched.
  TMessage m{WM_DWMCOMPOSITIONCHANGED_, 0, 0, 77};
  form->wndProc(m);
  EXPECT_EQ(host.passedOn, std::vector<std::uint32_t>{WM_DWMCOMPOSITIONCHANGED_});
  EXPECT_FALSE(form->ApplyDwmShadow());
}

TEST_F(WindowLevel, FromVistaTheDwmShadowIsSetUpAtCreation) {
  // With the fake's default version, the shadow comes from the three DWM calls in this order, and
  // the style has bits besides popup.
  auto form = makeForm();
  windows.hostOf(*form);
  EXPECT_FALSE(windows.lastParams.classStyle & kClassStyleDropShadow);
  EXPECT_TRUE(windows.lastParams.style & kStylePopup);
  EXPECT_NE(windows.lastParams.style, kStylePopup);
  EXPECT_EQ(windows.dwmCalls, (std::vector<std::wstring>{L"attribute 2=0", L"composition?", L"extend 0,0,0,1"}));
}

TEST_F(WindowLevel, ShadowStepsStopAtTheFirstFailure) {
  auto form = makeForm();
  windows.hostOf(*form);
  const struct {
    long attribute, composition;
    bool enabled;
    long extend;
    bool result;
    std::size_t calls;
  } cases[] = {{-1, 0, true, 0, false, 1}, {0, -1, true, 0, false, 2}, {0, 0, false, 0, false, 2},
               {0, 0, true, -1, false, 3}, {0, 0, true, 0, true, 3}};
  for (const auto& c : cases) {
    windows.dwmCalls.clear();
    windows.attributeResult = c.attribute;
    windows.compositionResult = c.composition;
    windows.compositionEnabled = c.enabled;
    windows.extendResult = c.extend;
    EXPECT_EQ(form->ApplyDwmShadow(), c.result);
    EXPECT_EQ(windows.dwmCalls.size(), c.calls);
  }
}

// While the shadow can be applied, the notification is answered with result 0 and not passed on.
// Once composition is off it is passed on, like any unrelated message.
TEST_F(WindowLevel, CompositionNotificationsConsumedOnlyWhenTheShadowWorks) {
  auto form = makeForm();
  fakes::FakeFormHost& host = windows.hostOf(*form);
  TMessage changed{WM_DWMNCRENDERINGCHANGED_, 0, 0, 77};
  form->wndProc(changed);
  EXPECT_EQ(changed.result, 0);
  EXPECT_TRUE(host.passedOn.empty());
  windows.compositionEnabled = false;
  form->wndProc(changed);
  TMessage other{0x000F, 0, 0, 0};
  form->wndProc(other);
  EXPECT_EQ(host.passedOn, (std::vector<std::uint32_t>{WM_DWMNCRENDERINGCHANGED_, 0x000F}));
}

// ---- dialogs ----

enum class Action { First, Second, Close, Esc };

// The message box names its first button btnOK, the other two dialogs btnYes.
template <class Dialog>
TTextImageButton* firstButton(Dialog& d) {
  if constexpr (std::is_same_v<Dialog, TFrmMsgBox>) return d.btnOK;
  else return d.btnYes;
}

// Enters before pressing, as a real pointer would; the image buttons only show the pressed state
// while hovered.
void clickControl(TControl& c) {
  c.handleMouseEnter();
  c.handleMouseDown(TMouseButton::Left, 0, 2, 2);
  c.handleMouseUp(TMouseButton::Left, 0, 2, 2, true);
}

template <class Dialog>
void perform(Dialog& d, Action a) {
  // A local copy because keyPress may zero the character.
  wchar_t esc = kKeyEscape;
  switch (a) {
    case Action::First: clickControl(*firstButton(d)); break;
    case Action::Second:
      // The message box has no second button, so this does nothing there; the test skips Second
      // for it.
      if constexpr (!std::is_same_v<Dialog, TFrmMsgBox>) clickControl(*d.btnNo);
      break;
    case Action::Close: clickControl(*d.imgbtnClose); break;
    case Action::Esc: d.keyPress(esc); break;
  }
}

TEST_F(Forms, ModalResultsOfTheThreeDialogs) {
  for (Action a : {Action::First, Action::Second, Action::Close, Action::Esc}) {
    // Only the first button gives Ok; the second button, the close button and Esc all give Cancel.
    const int expected = a == Action::First ? kModalResultOk : kModalResultCancel;
    SCOPED_TRACE(static_cast<int>(a));
    if (a != Action::Second) {
      TFrmMsgBox box(ctx, L"message");
      windows.whileModal = [&](TForm&) { perform(box, a); };
      EXPECT_EQ(box.showModal(), expected);
    }
    for (bool yesDefault : {true, false}) {
      TFrmConfirmbox box(ctx, L"question", yesDefault);
      windows.whileModal = [&](TForm&) { perform(box, a); };
      EXPECT_EQ(box.showModal(), expected);
    }
    TFrmCheckIfInstall check(ctx, L"installed");
    windows.whileModal = [&](TForm&) { perform(check, a); };
    EXPECT_EQ(check.showModal(), expected);
    // confirmBox builds its own TFrmConfirmbox, so the modal hook casts to that type; it returns
    // true only for the Ok result.
    windows.whileModal = [&](TForm& f) { perform(static_cast<TFrmConfirmbox&>(f), a); };
    EXPECT_EQ(confirmBox(ctx, L"q", true), a == Action::First);
  }
}

// Enter through dialogKey presses the default button. The confirmation boxes and the check dialog
// reuse the same whileModal hook.
TEST_F(Forms, EnterPressesTheHighlightedButtonOfEachDialog) {
  const auto enter = [](TForm& f) { f.dialogKey(kVkReturn, 0); };
  TFrmMsgBox box(ctx, L"m");
  windows.whileModal = enter;
  EXPECT_EQ(box.showModal(), kModalResultOk);
  for (bool yesDefault : {true, false}) {
    TFrmConfirmbox confirm(ctx, L"q", yesDefault);
    EXPECT_EQ(confirm.showModal(), yesDefault ? kModalResultOk : kModalResultCancel) << yesDefault;
  }
  TFrmCheckIfInstall check(ctx, L"m");
  // The check dialog's default is its second button, so Enter gives Cancel.
  EXPECT_EQ(check.showModal(), kModalResultCancel) << "the filled button is to reinstall";
  TFrmConfirmbox typed(ctx, L"q", true);
  windows.whileModal = [](TForm& f) {
    wchar_t character = 13;
    // The existing comment holds: keyPress with character 13 sets no result, and setting 7 shows
    // that showModal returns whatever result ends the loop.
    f.keyPress(character);  // the character alone, without its key, is nothing
    EXPECT_EQ(f.modalResult(), kModalResultNone);
    f.setModalResult(7);
  };
  EXPECT_EQ(typed.showModal(), 7);
}

TEST_F(Forms, MessageBoxLayoutAndPictures) {
  TFrmMsgBox box(ctx, L"\u6D88\u606F");
  EXPECT_EQ(box.name(), L"FrmMsgBox");
  EXPECT_EQ(box.caption(), L"");
  EXPECT_EQ(box.clientRect(), makeBounds(0, 0, 442, 192));
  EXPECT_EQ(box.lblMsg->caption(), L"\u6D88\u606F");
  EXPECT_EQ(box.imgMain->picture().width(), 442);
  EXPECT_EQ(box.imgIcon->picture().width(), 40);
  EXPECT_EQ(box.btnOK->boundsRect(), makeBounds(178, 149, 100, 30));
  EXPECT_EQ(box.btnOK->bitmapOver().width(), 200);
  EXPECT_TRUE(box.btnOK->proportional());
  EXPECT_EQ(box.btnOK->font().color, kColorWhite);
  EXPECT_EQ(box.btnOK->cursor(), TCursor::HandPoint);
  EXPECT_EQ(box.imgbtnClose->boundsRect(), makeBounds(402, 0, 40, 28));
  // Background pictures and both labels are drag handles; the two buttons are not.
  for (TControl* c : std::initializer_list<TControl*>{box.imgMain, box.imgIcon, box.lblMsg, box.lblCaption})
    EXPECT_TRUE(c->onMouseDown);
  EXPECT_FALSE(box.btnOK->onMouseDown);
  EXPECT_FALSE(box.imgbtnClose->onMouseDown);
  EXPECT_EQ(box.lblCaption->font(), (TFont{kFontYaHei, 16, rgb(58, 58, 58)}));
}

TEST_F(Forms, LongMessageWrapsDownwardAndButtonsStay) {
  // 60 characters of 16 pixels in a 320-wide label give 20 per line and 3 lines. The label grows
  // downward while the OK button keeps its top of 149.
  TFrmMsgBox box(ctx, std::wstring(60, L'\u5B57'));
  TCanvas measure(1, 1);
  box.adjustSize(measure);
  EXPECT_EQ(box.lblMsg->width(), 320);
  EXPECT_EQ(box.lblMsg->height(), 3 * 16);  // 20 characters of 16 pixels per line
  EXPECT_EQ(box.btnOK->top(), 149);
}

// The default button is filled with white text, the other outlined with black; hovering swaps each
// one's text colour and leaving restores it.
TEST_F(Forms, ConfirmationButtonLooksAndHoverColours) {
  for (bool yesDefault : {true, false}) {
    SCOPED_TRACE(yesDefault);
    TFrmConfirmbox box(ctx, L"q", yesDefault);
    TTextImageButton* filled = yesDefault ? box.btnYes : box.btnNo;
    TTextImageButton* outlined = yesDefault ? box.btnNo : box.btnYes;
    EXPECT_EQ(filled->bitmapOver().width(), 200) << "the filled look hovers with btn_msg_over";
    EXPECT_EQ(outlined->bitmapOver().width(), 100);
    EXPECT_EQ(filled->font().color, kColorWhite);
    EXPECT_EQ(outlined->font().color, kColorBlack);
    box.btnYes->handleMouseEnter();
    EXPECT_EQ(box.btnYes->font().color, yesDefault ? kColorBlack : kColorWhite);
    box.btnYes->handleMouseLeave();
    EXPECT_EQ(box.btnYes->font().color, yesDefault ? kColorWhite : kColorBlack);
    box.btnNo->handleMouseEnter();
    EXPECT_EQ(box.btnNo->font().color, yesDefault ? kColorBlack : kColorWhite);
  }
}

TEST_F(Forms, CheckIfInstallLayout) {
  TFrmCheckIfInstall box(ctx, L"m");
  EXPECT_EQ(box.clientRect(), makeBounds(0, 0, 440, 192));
  EXPECT_EQ(box.btnYes->caption(), L"\u6253\u5F00\u8F6F\u4EF6");
  EXPECT_EQ(box.btnNo->boundsRect(), makeBounds(312, 148, 100, 30));
  EXPECT_EQ(box.imgbtnClose->boundsRect(), makeBounds(400, 0, 40, 28));
  // The close button here has hover frames; entering shows a frame whose first red value is 243.
  EXPECT_FALSE(box.imgbtnClose->hoverPic(0).empty());
  box.imgbtnClose->handleMouseEnter();
  EXPECT_EQ(box.imgbtnClose->picture().pixel(0, 0)[0], 243);
  box.btnYes->handleMouseEnter();
  EXPECT_EQ(box.btnYes->font().color, kColorWhite);
  box.btnYes->handleMouseLeave();
  EXPECT_EQ(box.btnYes->font().color, kColorBlack);
}

// With no resources at all, the missing skin picture throws EAppError from the constructor.
TEST_F(Forms, MissingPictureRaisesFromConstruction) {
  fakes::FakeResources empty;
  TUiContext bare{empty, windows};
  EXPECT_THROW(TFrmMsgBox(bare, L"m"), EAppError);
}

// ---- painting and hit-testing ----

TEST_F(Forms, OnlyTheActivePageIsPaintedAndHit) {
  TForm form(ctx, nullptr, [](TForm& f) {
    f.setBounds(0, 0, 100, 60);
    f.setColor(kColorWhite);
    TPageControl& pc = f.add<TPageControl>(L"pc");
    pc.setParent(&f);
    pc.setBounds(0, 0, 100, 60);
    for (const wchar_t* name : {L"tb1", L"tb2"}) {
      TTabSheet& page = f.add<TTabSheet>(name);
      page.setParent(&pc);
      page.setTabVisible(false);
      TProgressBar& bar = f.add<TProgressBar>(std::wstring(L"bar") + name);
      bar.setParent(&page);
      bar.setBounds(name[2] == L'1' ? 0 : 50, 0, 50, 10);
      bar.setPosition(100);
    }
    pc.setActivePage(f.find<TTabSheet>(L"tb2"));
  });
  TCanvas canvas(100, 60);
  form.paint(canvas);
  EXPECT_EQ(canvas.pixelAt(60, 5), rgb(0x0F, 0x87, 0xFF));
  EXPECT_NE(canvas.pixelAt(10, 5), rgb(0x0F, 0x87, 0xFF));
  EXPECT_EQ(form.controlAt({60, 5}, true), form.findComponent(L"bartb2"));
  EXPECT_EQ(form.controlAt({10, 5}, true), form.findComponent(L"tb2"));
}

// front overlaps back from x 10 to 30 and wins, being added later. The hidden panel is neither
// painted nor hit, so x = 45 shows the form colour and hits nothing.
TEST_F(Forms, ControlsPaintBackToFrontAndHiddenOnesNotAtAll) {
  TForm form(ctx, nullptr, [](TForm& f) {
    f.setBounds(0, 0, 60, 20);
    f.setColor(kColorWhite);
    const struct {
      const wchar_t* name;
      int left;
      TColor color;
      bool visible;
    } panels[] = {{L"back", 0, rgb(255, 0, 0), true}, {L"front", 10, rgb(0, 255, 0), true},
                  {L"hidden", 20, rgb(0, 0, 255), false}};
    for (const auto& p : panels) {
      TPanel& panel = f.add<TPanel>(p.name);
      panel.setParent(&f);
      panel.setBounds(p.left, 0, 30, 20);
      panel.setColor(p.color);
      panel.setVisible(p.visible);
    }
    TLabel& label = f.add<TLabel>(L"lbl");
    label.setParent(f.find<TPanel>(L"front"));
    label.setLeft(2);
    TFont font;
    // Font height 10 gives 5 pixels per character, as the 18 to 9 ratio in ButtonsTest.
    font.height = 10;
    font.color = rgb(0, 0, 0);
    label.setFont(font);
    label.setCaption(L"ab");
  });
  TCanvas canvas(60, 20);
  form.adjustSize(canvas);
  EXPECT_EQ(form.find<TLabel>(L"lbl")->boundsRect(), makeBounds(2, 0, 10, 10));  // two 5-pixel characters
  form.paint(canvas);
  EXPECT_EQ(canvas.pixelAt(5, 15), rgb(255, 0, 0));
  EXPECT_EQ(canvas.pixelAt(15, 15), rgb(0, 255, 0));
  EXPECT_EQ(canvas.pixelAt(35, 15), rgb(0, 255, 0));
  EXPECT_EQ(canvas.pixelAt(45, 15), rgb(255, 255, 255));
  // The label's left of 2 is inside the front panel at 10, so its glyphs start near x = 12 on the
  // form.
  EXPECT_EQ(canvas.pixelAt(14, 5), rgb(0, 0, 0)) << "the label inside the front panel";
  EXPECT_EQ(form.controlAt({15, 15}, true), form.findComponent(L"front"));
  EXPECT_EQ(form.controlAt({45, 15}, true), nullptr);
}

// Top alignment drops the set left, top and width: each panel spans the full 620 width and stacks
// under the previous one, so pnl2 starts at 253.
TEST_F(Forms, TopAlignedControlsStackAcrossTheParent) {
  TForm form(ctx, nullptr, [](TForm& f) {
    f.setBounds(0, 0, 620, 408);
    for (const wchar_t* name : {L"pnl1", L"pnl2"}) {
      TPanel& p = f.add<TPanel>(name);
      p.setParent(&f);
      p.setBounds(30, 40, 100, name[3] == L'1' ? 253 : 20);
      p.setAlign(TAlign::Top);
    }
  });
  EXPECT_EQ(form.find<TPanel>(L"pnl1")->boundsRect(), makeBounds(0, 0, 620, 253));
  EXPECT_EQ(form.find<TPanel>(L"pnl2")->boundsRect(), makeBounds(0, 253, 620, 20));
}

// Painting a dialog after adjustSize: the white body, the icon near the left and the filled OK
// button, whose blue must clearly exceed its red.
TEST_F(Forms, DialogPaintShowsBackgroundIconAndButtons) {
  TFrmMsgBox box(ctx, L"m");
  TCanvas canvas(442, 192);
  box.adjustSize(canvas);
  box.paint(canvas);
  EXPECT_EQ(canvas.pixelAt(200, 120), rgb(255, 255, 255));       // white panel of "msgbox"
  EXPECT_NE(canvas.pixelAt(45, 88), rgb(255, 255, 255));         // the icon
  const TColor buttonMiddle = canvas.pixelAt(190, 152);          // filled blue, left of the caption
  EXPECT_GT(blueOf(buttonMiddle), redOf(buttonMiddle) + 60);
}

}  // namespace
}  // namespace ws::ui
