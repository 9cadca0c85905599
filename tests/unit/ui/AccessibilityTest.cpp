// What a screen reader reads of the windowless forms: every control's name,
// role, state and value.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/UntCheckIfInstalled.h"
#include "ui/UntConfirmbox.h"
#include "ui/UntMsgBox.h"

namespace ws::ui {
namespace {

// Only the three fields compared for the dialogs; state, bounds and value are checked one by one
// in StatePlaceAndValue.
struct Expected {
  std::wstring name;
  TAccessibleRole role;
  bool isDefault;
};

// Keeps the order accessibleElements returns, so the expected vectors below pin that order as well
// as the contents.
std::vector<Expected> read(TForm& form) {
  std::vector<Expected> out;
  for (const TAccessibleElement& e : form.accessibleElements()) out.push_back({e.name, e.role, e.isDefault});
  return out;
}

// Needed by EXPECT_EQ on std::vector<Expected>.
bool operator==(const Expected& a, const Expected& b) {
  return a.name == b.name && a.role == b.role && a.isDefault == b.isDefault;
}

// Used by gtest to print a mismatch: each wide character is narrowed to a char one by one, the
// role prints as its integer, and a trailing * marks the default button.
void PrintTo(const Expected& e, std::ostream* os) {
  *os << std::string(e.name.begin(), e.name.end()) << "/" << static_cast<int>(e.role) << (e.isDefault ? "*" : "");
}

class Accessibility : public ::testing::Test, protected test::UiFixtureBase {
protected:
  // The skin must be in res before any dialog is built, because the dialogs load their pictures in
  // their constructors.
  Accessibility() { test::addSkin(res); }
};

constexpr auto kButton = TAccessibleRole::PushButton;
constexpr auto kText = TAccessibleRole::StaticText;
const std::wstring kHint = L"\u63D0\u793A", kClose = L"\u5173\u95ED";

// Each dialog reads as its hint text, then the message, then its buttons left to right, with the
// close button last. Exactly one button is the default.
TEST_F(Accessibility, EveryControlOfTheDialogsIsNamedWithItsRole) {
  TFrmMsgBox msg(ctx, L"message");
  EXPECT_EQ(read(msg), (std::vector<Expected>{{kHint, kText, false}, {L"message", kText, false},
                                              {L"\u786E\u5B9A", kButton, true}, {kClose, kButton, false}}));
  // The confirmation box moves the default flag between its two buttons with yesDefault.
  for (bool yesDefault : {true, false}) {
    TFrmConfirmbox confirm(ctx, L"question", yesDefault);
    EXPECT_EQ(read(confirm), (std::vector<Expected>{{kHint, kText, false}, {L"question", kText, false},
                                                    {L"\u662F", kButton, yesDefault}, {L"\u5426", kButton, !yesDefault},
                                                    {kClose, kButton, false}}));
  }
  // Here the second button is the default one, not the first.
  TFrmCheckIfInstall check(ctx, L"installed");
  EXPECT_EQ(read(check), (std::vector<Expected>{{kHint, kText, false}, {L"installed", kText, false},
                                                {L"\u6253\u5F00\u8F6F\u4EF6", kButton, false},
                                                {L"\u91CD\u65B0\u5B89\u88C5\u8F6F\u4EF6", kButton, true},
                                                {kClose, kButton, false}}));
}

TEST_F(Accessibility, StatePlaceAndValue) {
  TForm form(ctx, nullptr, [](TForm& f) {
    f.setBounds(0, 0, 200, 100);
    TProgressBar& bar = f.add<TProgressBar>(L"bar");
    bar.setParent(&f);
    bar.setBounds(10, 60, 100, 8);
    // The value is relative to the range: position 35 in 10..60 gives (35 - 10) / (60 - 10) = 50%.
    bar.setRange(10, 60);
    bar.setHint(L"progress");
    TTextImageButton& off = f.add<TTextImageButton>(L"off");
    off.setParent(&f);
    off.setBounds(10, 10, 50, 20);
    // The & marks the accelerator and is dropped from the accessible name.
    off.setCaption(L"&Off");
    off.setEnabled(false);
    TLabel& link = f.add<TLabel>(L"link");
    link.setParent(&f);
    link.setCaption(L"contact");
    // A label with a click handler and a tab stop is read as a Link and is focusable.
    link.onClick = [](TComponent*) {};
    link.setTabStop(true);
    TLabel& empty = f.add<TLabel>(L"empty");  // says nothing, so it is not read
    empty.setParent(&f);
  });
  // Creates the fake host before the position change, which is the single change counted at the
  // end.
  windows.hostOf(form);
  form.find<TProgressBar>(L"bar")->setPosition(35);
  const std::vector<TAccessibleElement> elements = form.accessibleElements();
  // Three, not four: the label without a caption gives no element.
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].role, TAccessibleRole::ProgressBar);
  EXPECT_EQ(elements[0].value, L"50%");
  EXPECT_EQ(elements[0].bounds, makeBounds(10, 60, 100, 8));
  EXPECT_EQ(elements[1].name, L"Off") << "without the accelerator mark";
  EXPECT_FALSE(elements[1].enabled);
  // Disabled controls are not focusable, so the link is the only one left for Tab.
  EXPECT_FALSE(elements[1].focusable);
  EXPECT_EQ(elements[2].role, TAccessibleRole::Link);
  EXPECT_TRUE(elements[2].focusable);
  EXPECT_FALSE(elements[2].focused) << "no default button: nothing has the focus before Tab";
  form.dialogKey(kVkTab, 0);
  EXPECT_TRUE(form.accessibleElements()[2].focused) << "the only stop the keyboard reaches";
  EXPECT_EQ(windows.hostOf(form).valueChanges.size(), 1u) << "the move of the bar is told";
}

}  // namespace
}  // namespace ws::ui
