// What a screen reader reads of the main window on every page, in both
// languages: each control's name and role, and which button is the default.
#include <gtest/gtest.h>

#include "InstallerHarness.h"
#include "common/TextHelpers.h"

namespace ws::testing {
namespace {

using ui::TAccessibleRole;

// One accessible element the screen reader should find: its Chinese name, its English name, and
// its role.
struct Row {
  const wchar_t* zh;
  const wchar_t* en;
  TAccessibleRole role;
};

constexpr auto kButton = TAccessibleRole::PushButton;
constexpr auto kText = TAccessibleRole::StaticText;

// The header (product texts from the configuration, the close button) stands above every page.
const std::vector<Row> kHeader = {{L"Velmora Setup", L"Velmora Setup", kText},
                                  {L"Velmora", L"Velmora", kText},
                                  {L"Viewer", L"Viewer", kText},
                                  {L"\u5173\u95ED", L"Close", kButton}};

// One page to check; expanded means the custom-install options are open, which adds their controls
// to the list.
struct PageCase {
  const char* what;
  TInstallerPage page;
  bool expanded;
  std::vector<Row> rows;
};

// Rows are listed in the order accessibleElements returns them. kHeader's rows come first on every
// page.
const PageCase kPages[] = {
    {"install", TInstallerPage::Install, false,
     {{L"\u4E00\u952E\u5B89\u88C5", L"Install now", kButton},
      {L"\u81EA\u5B9A\u4E49\u5B89\u88C5", L"Custom install", kText},
      {L"\u81EA\u5B9A\u4E49\u5B89\u88C5", L"Custom install", kButton}}},
    {"install with the options", TInstallerPage::Install, true,
     {{L"\u4E00\u952E\u5B89\u88C5", L"Install now", kButton},
      {L"\u81EA\u5B9A\u4E49\u5B89\u88C5", L"Custom install", kText},
      {L"\u81EA\u5B9A\u4E49\u5B89\u88C5", L"Custom install", kButton},
      {L"\u5B89\u88C5\u8DEF\u5F84", L"Install to", kText},
      {L"\u5B89\u88C5\u8DEF\u5F84", L"Install to", TAccessibleRole::Text},
      {L"\u66F4\u6539\u76EE\u5F55", L"Browse...", kButton}}},
    {"progress", TInstallerPage::Process, false,
     {{L"\u8F6F\u4EF6\u6B63\u5728\u5B89\u88C5\uFF0C\u8BF7\u8010\u5FC3\u7B49\u5019......",
       L"Installing the software, please wait...", kText},
      {L"\u5B89\u88C5\u8FDB\u5EA6", L"Installation progress", TAccessibleRole::ProgressBar},
      {L"0%", L"0%", kText},
      {L"\u5B89\u88C5\u9047\u5230\u95EE\u9898\uFF1F\u8054\u7CFB\u6211\u4EEC", L"Problems? Contact us",
       TAccessibleRole::Link}}},
    {"finish", TInstallerPage::Finish, false,
     {{L"\u606D\u559C\uFF01\u8F6F\u4EF6\u5DF2\u5B89\u88C5\u6210\u529F", L"Done! The software is installed.", kText},
      {L"\u5B89\u88C5\u5B8C\u6210", L"Finish", kButton}}},
    {"uninstall", TInstallerPage::Uninstall, false, {{L"\u5378\u8F7D\u8F6F\u4EF6", L"Uninstall", kButton}}},
    {"uninstalling", TInstallerPage::UninProcess, false,
     {{L"\u8F6F\u4EF6\u6B63\u5728\u5378\u8F7D\uFF0C\u8BF7\u8010\u5FC3\u7B49\u5019......",
       L"Uninstalling the software, please wait...", kText},
      {L"\u5378\u8F7D\u8FDB\u5EA6", L"Uninstallation progress", TAccessibleRole::ProgressBar}}},
    {"uninstalled", TInstallerPage::UninFinish, false,
     {{L"\u8F6F\u4EF6\u5DF2\u7ECF\u5378\u8F7D\u5B8C\u6210\uFF01\u5982\u679C\u5173\u4E8E\u8F6F\u4EF6\u4F7F\u7528"
       L"\u6709\u4EFB\u4F55\u95EE\u9898\u6B22\u8FCE\u518D\u4E0E\u6211\u4EEC\u8054\u7CFB\uFF01",
       L"The software is uninstalled. Questions about it? We are glad to help.", kText},
      {L"\u9000\u51FA", L"Exit", kButton}}},
};

// Joins the UTF-8 name and the numeric role, so a failed comparison prints readable text.
std::string describe(const std::wstring& name, TAccessibleRole role) {
  return wideToUtf8(name) + " / " + std::to_string(static_cast<int>(role));
}

TEST(WindowAccessibility, EveryControlOfEveryPageIsNamedWithItsRoleInBothLanguages) {
  // A fresh harness for each language, since /lang is read only at start.
  for (const bool english : {false, true}) {
    TInstallerHarness h;
    TFrmCommInst& w = h.start({english ? L"/lang=en" : L"/lang=zh"});
    for (const PageCase& c : kPages) {
      SCOPED_TRACE(std::string(c.what) + (english ? " (en)" : " (zh)"));
      w.showPage(c.page);
      // The options are toggled only when their state differs from what the case needs, because
      // pressing again would close them.
      if (c.expanded != w.state().FImgDown) w.imgDown->press();
      std::vector<std::string> expected, read;
      for (const auto* rows : {&kHeader, &c.rows})
        for (const Row& r : *rows) expected.push_back(describe(english ? r.en : r.zh, r.role));
      for (const ui::TAccessibleElement& e : w.accessibleElements()) read.push_back(describe(e.name, e.role));
      EXPECT_EQ(read, expected);
      // Closing the options again means the next case starts from the collapsed state.
      if (c.expanded) w.imgUp->press();
    }
  }
}

TEST(WindowAccessibility, TheDefaultButtonAndTheProgressValue) {
  TInstallerHarness h;
  TFrmCommInst& w = h.start();
  h.windows.hostOf(w);
  // Returns the element belonging to control c, or a default-constructed element if none does.
  const auto element = [&w](ui::TControl* c) {
    for (const auto& e : w.accessibleElements())
      if (e.control == c) return e;
    return ui::TAccessibleElement{};
  };
  // The install button is both the default button and where keyboard focus starts; the close
  // button is not the default.
  EXPECT_TRUE(element(w.btnInstall).isDefault);
  EXPECT_TRUE(element(w.btnInstall).focused) << "where the keyboard starts";
  EXPECT_FALSE(element(w.imgbtnClose).isDefault);
  w.showPage(TInstallerPage::Process);
  // The value read by the screen reader follows the bar: 42 is read as "42%".
  w.setProgress(42);
  EXPECT_EQ(element(w.pbProgress).value, L"42%");
}

}  // namespace
}  // namespace ws::testing
