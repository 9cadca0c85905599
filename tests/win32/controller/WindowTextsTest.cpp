// Every text of both text tables measured on the platform's fonts at 96, 144
// and 192 dpi: it fits its control, nothing of it is cut off or covered.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

#include "common/TextHelpers.h"
#include "common/Win32Adapters.h"
#include "controller/InstallWorkflow.h"
#include "controller/InstallerTexts.h"
#include "controller/StartupChecks.h"
#include "controller/UntMain.h"
#include "ui/Obj_TransLang.h"
#include "ui/UntCheckIfInstalled.h"
#include "ui/UntConfirmbox.h"
#include "ui/UntMsgBox.h"
#include "ui/Win32WindowSystem.h"

namespace ws {
namespace {

using namespace ui;

// Room a caption keeps from its button's edges, and a message from the buttons below it.
constexpr int kButtonMargin = 4;
// Room a message keeps above the buttons, in layout units.
constexpr int kMessageGap = 4;
// Bytes in a megabyte, used to build the longest download status line.
constexpr std::int64_t kMegabyte = 1 << 20;

// One parameter set: two languages times three dpi values make the six runs.
struct Setting {
  TLanguage language;
  int dpi;
};

// Test names such as "zh_144".
std::string nameOf(const Setting& s) {
  return std::string(s.language == TLanguage::Lang_CH ? "zh" : "en") + "_" + std::to_string(s.dpi);
}

class WindowTexts : public ::testing::TestWithParam<Setting> {
protected:
  // The language is set before any form in the test is built.
  WindowTexts() { ctx.setLanguage(GetParam().language); }

  // Layout sizes are in design units, but text is measured in device pixels at the tested dpi.
  // Every comparison with a measured size therefore goes through px().
  int px(int design) const { return designToDevice(design, GetParam().dpi); }

  // Problems are collected, not failed at once, so one run lists every text that does not fit.
  void problem(const TControl& c, const std::wstring& text, const std::string& what) {
    problems_ << wideToUtf8(c.name()) << " \"" << wideToUtf8(text) << "\": " << what << "\n";
  }

  // Only visible labels and text buttons with a caption count when checking for overlaps.
  static bool isText(const TControl* c) {
    return (dynamic_cast<const TLabel*>(c) || dynamic_cast<const TTextImageButton*>(c)) && !c->caption().empty() &&
           c->visible();
  }

  void checkButton(TTextImageButton& b) {
    const TSize text = canvas->deviceTextExtent(b.font(), stripPrefix(b.caption()));
    // The caption may use the button's width minus a margin on each side. For example, a button 80
    // units wide leaves 72 units, which are then converted to pixels.
    const int room = px(b.width() - 2 * kButtonMargin);
    if (text.cx > room) problem(b, b.caption(), std::to_string(text.cx) + " px wide, room for " + std::to_string(room));
    if (text.cy > px(b.height())) problem(b, b.caption(), std::to_string(text.cy) + " px high");
  }

  // A label stays inside its parent and covers no other text there.
  void checkLabel(TLabel& l) {
    // A label with a fixed size is checked only on whether its text width fits. An auto-sized
    // label grows with its text, so it is checked instead against its parent's edge and against
    // the other texts.
    if (!l.autoSize()) {
      const TSize text = canvas->deviceTextExtent(l.font(), stripPrefix(l.caption()));
      if (text.cx > px(l.width()))
        problem(l, l.caption(), std::to_string(text.cx) + " px wide in " + std::to_string(px(l.width())));
      return;
    }
    const TWinControl& parent = *l.parent();
    // Both sides here are layout units, so no conversion is needed.
    if (l.left() + l.width() > parent.width())
      problem(l, l.caption(), "ends at " + std::to_string(l.left() + l.width()) + ", beyond its parent's " +
                                  std::to_string(parent.width()));
    for (const TControl* other : parent.controls()) {
      if (other == &l || !isText(other) || !isText(&l)) continue;
      if (!l.boundsRect().intersect(other->boundsRect()).empty())
        problem(l, l.caption(), "covers " + wideToUtf8(other->name()));
    }
  }

  void checkForm(TForm& form) {
    // adjustSize runs first, so positions and auto sizes reflect the fonts of the canvas.
    form.adjustSize(*canvas);
    std::vector<TControl*> all;
    for (const auto& owned : form.components())
      if (auto* c = dynamic_cast<TControl*>(owned.get())) all.push_back(c);
    for (TControl* c : all) {
      // Controls that are not showing, such as those on inactive pages, are skipped.
      if (!c->showing()) continue;
      if (auto* b = dynamic_cast<TTextImageButton*>(c); b && !b->caption().empty()) checkButton(*b);
      // Labels that wrap their words are not checked here; their text grows downward, and
      // checkMessage handles that case.
      if (auto* l = dynamic_cast<TLabel*>(c); l && !l->caption().empty() && !l->wordWrap()) checkLabel(*l);
    }
  }

  // A message stays above the dialog's buttons.
  void checkMessage(TForm& dialog, const std::wstring& text) {
    TLabel& msg = *dialog.find<TLabel>(L"lblMsg");
    msg.setCaption(text);
    dialog.adjustSize(*canvas);
    // The message box's buttons begin with OK; the other two dialogs begin with Yes. The message
    // must end kMessageGap above that button's top.
    const int buttons = dialog.find<TControl>(dialog.name() == L"FrmMsgBox" ? L"btnOK" : L"btnYes")->top();
    if (msg.top() + msg.height() > buttons - kMessageGap)
      problem(msg, text, "reaches " + std::to_string(msg.top() + msg.height()) + ", the buttons stand at " +
                             std::to_string(buttons));
  }

  std::string problems() const { return problems_.str(); }

  TWin32Resources resources;
  TWin32WindowSystem windows;
  TUiContext ctx{resources, windows};
  // A 1x1 bitmap canvas at the tested dpi serves only for measuring text.
  std::unique_ptr<TCanvas> canvas = makeBitmapCanvas(1, 1, GetParam().dpi);

private:
  std::ostringstream problems_;
};

TEST_P(WindowTexts, TheMainWindowsTextsFitTheirControls) {
  TForm main(ctx, nullptr, &TFrmCommInst::design);
  // The form is translated into the tested language before anything is measured.
  TTransLang(resources, L"", GetParam().language, false, false).TransFormLang(main, true);
  // The options shown, so the install path row counts too; each page in its place.
  main.setHeight(kHeightExpanded);
  auto& pages = *main.find<TPageControl>(L"cnMain");
  for (TTabSheet* page : pages.pages()) {
    // The page tabs are hidden, and each page is made active in turn, so each page's controls show
    // when the form is checked.
    page->setTabVisible(false);
    pages.setActivePage(page);
    checkForm(main);
  }
  EXPECT_TRUE(problems().empty()) << problems();
}

TEST_P(WindowTexts, TheDialogsTextsAndEveryMessageFit) {
  TFrmMsgBox box(ctx, L"");
  TFrmConfirmbox confirm(ctx, L"", true);
  TFrmCheckIfInstall check(ctx, L"");
  for (TForm* f : std::initializer_list<TForm*>{&box, &confirm, &check}) checkForm(*f);
  for (const TMessageKey& m : installerMessages()) {
    // Only "Msg" keys are shown in the dialogs; "Status" keys go to the status line test below.
    if (!std::wstring(m.key).starts_with(L"Msg")) continue;
    const std::wstring text = ctx.messages.text(m.key, m.chinese);
    checkMessage(box, text);
    checkMessage(confirm, text);
  }
  // The already-installed dialog only ever shows its own message.
  checkMessage(check, localText(ctx, kMsgAlreadyInstalled));
  EXPECT_TRUE(problems().empty()) << problems();
}

TEST_P(WindowTexts, EveryStatusLineFitsItsPage) {
  TForm main(ctx, nullptr, &TFrmCommInst::design);
  for (TTabSheet* page : main.find<TPageControl>(L"cnMain")->pages()) page->setTabVisible(false);
  // The status label sits on the process page, so that page is made active.
  main.find<TPageControl>(L"cnMain")->setActivePage(main.find<TTabSheet>(L"tbProcess"));
  TLabel& status = *main.find<TLabel>(L"lblWaitingInfo");
  for (const TMessageKey& m : installerMessages()) {
    if (!std::wstring(m.key).starts_with(L"Status")) continue;
    std::wstring text = ctx.messages.text(m.key, m.chinese);
    // The longest a download's line gets: thousands of megabytes at a fast line.
    if (m.chinese == std::wstring(installtext::kStatusDownloading))
      text = downloadStatusText(9876 * kMegabyte, 9999 * kMegabyte, 987 * kMegabyte, text);
    status.setCaption(text);
    main.adjustSize(*canvas);
    checkLabel(status);
  }
  EXPECT_TRUE(problems().empty()) << problems();
}

// Each of the three tests runs in both languages at 96, 144 and 192 dpi.
INSTANTIATE_TEST_SUITE_P(LanguagesAndScales, WindowTexts,
                         ::testing::Values(Setting{TLanguage::Lang_CH, 96}, Setting{TLanguage::Lang_CH, 144},
                                           Setting{TLanguage::Lang_CH, 192}, Setting{TLanguage::Lang_EN, 96},
                                           Setting{TLanguage::Lang_EN, 144}, Setting{TLanguage::Lang_EN, 192}),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace ws
