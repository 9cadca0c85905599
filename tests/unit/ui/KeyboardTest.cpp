// The keyboard in forms of windowless controls: Tab order and focus, the
// focus mark, Enter and Space.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Canvas.h"
#include "ui/Form.h"
#include "ui/ImgBtnEx.h"
#include "ui/TextImageButton.h"
#include "ui/UntConfirmbox.h"

namespace ws::ui {
namespace {

// Two buttons (the second the default), a hidden and a disabled one, a
// picture that acts on the pressed mouse button, an edit, a plain label, and
// a close button ordered last.
class Keyboard : public ::testing::Test, protected test::UiFixtureBase {
protected:
  // The controls are built inside the callback handed to TForm; each is added by name, then given
  // the form as parent so it takes part in focus and Tab handling.
  Keyboard() {
    form = std::make_unique<TForm>(ctx, nullptr, [this](TForm& f) {
      f.setBounds(0, 0, 300, 100);
      f.setColor(kColorWhite);
      TImgBtnEx& close = f.add<TImgBtnEx>(L"close");
      close.setParent(&f);
      close.setBounds(260, 0, 40, 28);
      close.setTabOrder(1);
      close.onClick = [this](TComponent*) { pressed += L"close "; };
      int left = 10;
      // The buttons sit at x = 10, 70, 130 and 190, each 50 wide, with 10-pixel gaps; "first"
      // covers x 10 to 59, the span the focus-mark test samples.
      for (const wchar_t* name : {L"first", L"second", L"hidden", L"off"}) {
        TTextImageButton& b = f.add<TTextImageButton>(name);
        b.setParent(&f);
        b.setBounds(left, 40, 50, 20);
        left += 60;
        // The name pointer is captured by value and points to a string literal, so it stays valid;
        // each press appends the name and a space.
        b.onClick = [this, name](TComponent*) { pressed += std::wstring(name) + L" "; };
      }
      // "second" is where focus starts, and it is the button Enter presses from the edit; the
      // hidden and the disabled buttons never become Tab stops.
      f.find<TControl>(L"second")->setDefault(true);
      f.find<TControl>(L"hidden")->setVisible(false);
      f.find<TControl>(L"off")->setEnabled(false);
      TImage& toggle = f.add<TImage>(L"toggle");
      toggle.setParent(&f);
      toggle.setBounds(10, 70, 20, 20);
      // The picture is no Tab stop on its own; its mouse-down handler is what Enter fires when it
      // has the focus.
      toggle.setTabStop(true);
      toggle.onMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) { pressed += L"toggle "; };
      TEdit& edit = f.add<TEdit>(L"edit");
      edit.setParent(&f);
      edit.setBounds(40, 70, 100, 20);
      TLabel& label = f.add<TLabel>(L"label");
      label.setParent(&f);
      label.setCaption(L"text");
      TEdit& outside = f.add<TEdit>(L"outside");
      outside.setParent(&f);
      // The form is 100 high, so y = 120 is outside it, and the Tab cycle never reaches this edit.
      outside.setBounds(10, 120, 100, 20);  // below the client area
    });
    // The fake host records every focus change the form reports, and the Tab test checks the last
    // of them.
    host = &windows.hostOf(*form);
  }
  // Returns "none" when the form has no focused control, so assertions can compare names as plain
  // strings.
  std::wstring focused() { return form->focusedControl() ? form->focusedControl()->name() : L"none"; }

  std::unique_ptr<TForm> form;
  fakes::FakeFormHost* host = nullptr;
  std::wstring pressed;
};

// Starting from the default "second", the hidden and the disabled buttons are skipped, the label
// and the outside edit are never reached, and the fifth Tab wraps back to "second".
TEST_F(Keyboard, TabVisitsTheReachableStopsInOrderAndWraps) {
  EXPECT_EQ(focused(), L"second") << "the focus starts on the default button";
  std::vector<std::wstring> visited;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(form->dialogKey(kVkTab, 0));
    visited.push_back(focused());
  }
  EXPECT_EQ(visited, (std::vector<std::wstring>{L"toggle", L"edit", L"close", L"first", L"second"}));
  form->dialogKey(kVkTab, kShiftShift);
  EXPECT_EQ(focused(), L"first");
  EXPECT_EQ(host->focusChanges.back(), form->find<TControl>(L"first")) << "the window is told where the focus went";
}

TEST_F(Keyboard, AFocusThatCanNoLongerBeTakenFallsToTheDefault) {
  // Hiding the focused "first" drops the focus to the default; disabling that default leaves no
  // focus at all.
  form->setFocusedControl(form->find<TControl>(L"first"));
  form->find<TControl>(L"first")->setVisible(false);
  EXPECT_EQ(focused(), L"second");
  form->find<TControl>(L"second")->setEnabled(false);
  EXPECT_EQ(focused(), L"none") << "without a default, nothing until Tab";
  pressed.clear();
  EXPECT_TRUE(form->dialogKey(kVkReturn, 0));
  EXPECT_EQ(pressed, L"") << "Enter presses nothing then";
  // With no focus, Shift+Tab lands on the last stop, "close". Hiding it drops the focus again, and
  // Tab then starts at the first stop: "first" is hidden and "second" disabled, so it lands on
  // "toggle".
  form->dialogKey(kVkTab, kShiftShift);
  EXPECT_EQ(focused(), L"close") << "Shift+Tab starts at the last stop";
  form->find<TControl>(L"close")->setVisible(false);
  form->dialogKey(kVkTab, 0);
  EXPECT_EQ(focused(), L"toggle") << "Tab at the first";
  form->setFocusedControl(form->find<TControl>(L"label"));
  EXPECT_EQ(focused(), L"toggle") << "a label is no tab stop";
}

TEST_F(Keyboard, EnterAndSpacePressTheFocusedControl) {
  const struct {
    const wchar_t* focus;
    std::uint16_t key;
    bool repeat;
    bool handled;
    const wchar_t* pressed;
  } cases[] = {
      {L"first", kVkReturn, false, true, L"first "},
      {L"first", kVkSpace, false, true, L"first "},
      {L"first", kVkReturn, true, true, L""},       // a held key presses once
      {L"toggle", kVkReturn, false, true, L"toggle "},
      {L"close", kVkSpace, false, true, L"close "},
      {L"edit", kVkReturn, false, true, L"second "},  // from the edit, Enter is the default button's
      {L"edit", kVkSpace, false, false, L""},         // the edit types its blank
      {L"first", 'A', false, false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.focus) + L" " + std::to_wstring(c.key));
    pressed.clear();
    form->setFocusedControl(form->find<TControl>(c.focus));
    // The third argument marks an auto-repeated key; the repeated Enter is still reported handled
    // but presses nothing. 'A' returns false, so the key is left to the control.
    EXPECT_EQ(form->dialogKey(c.key, 0, c.repeat), c.handled);
    EXPECT_EQ(pressed, c.pressed);
  }
}

TEST_F(Keyboard, TheFocusMarkShowsOnceTheKeyboardMovedTheFocus) {
  // Each call paints into a fresh 300 x 100 canvas, so snapshots taken before and after the focus
  // change are independent.
  const auto paint = [this] {
    auto canvas = std::make_unique<TCanvas>(300, 100);
    form->paint(*canvas);
    return canvas;
  };
  const auto before = paint();
  form->setFocusedControl(form->find<TControl>(L"first"));
  EXPECT_FALSE(form->focusMarkShown());
  // Row 43 lies three pixels below the button's top at y = 40, and x = 14 lies four pixels inside
  // its left edge.
  EXPECT_EQ(paint()->pixelAt(14, 43), before->pixelAt(14, 43)) << "a click moves the focus without a mark";
  // Shift+Tab from "first" goes to "close", the stop before it in the cycle; the focus is moved by
  // keyboard, which is what turns the mark on.
  form->dialogKey(kVkTab, kShiftShift);  // to "close", then back
  form->dialogKey(kVkTab, 0);
  ASSERT_EQ(focused(), L"first");
  const auto after = paint();
  int changed = 0;
  // Counts the pixels that differ along row 43 across the button's 50 columns; a dotted line must
  // change at least 15 of them.
  for (int x = 10; x < 60; ++x) changed += after->pixelAt(x, 43) != before->pixelAt(x, 43);
  EXPECT_GE(changed, 15) << "a dotted line three pixels inside the button";
  EXPECT_EQ(after->pixelAt(30, 50), before->pixelAt(30, 50)) << "the button's middle is untouched";
}

TEST_F(Keyboard, ClickingAStopFocusesIt) {
  TControl& first = *form->find<TControl>(L"first");
  // The mouse-down comes before the focus call, the same order the window system uses.
  first.handleMouseDown(TMouseButton::Left, 0, 3, 3);  // what the window system does first
  form->setFocusedControl(&first);
  EXPECT_EQ(focused(), L"first");
  // A windowed control that reports getting the focus takes it from the form's current stop.
  form->windowedControlFocused(*form->find<TControl>(L"edit"));
  EXPECT_EQ(focused(), L"edit") << "the user clicked into the edit";
}

}  // namespace
}  // namespace ws::ui
