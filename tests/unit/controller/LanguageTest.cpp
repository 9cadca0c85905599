// The installer in the user's language: the choice, the two text tables
// against the program's own texts, and a run in English.
#include <gtest/gtest.h>

#include <set>

#include "InstallerHarness.h"
#include "common/TextHelpers.h"
#include "controller/InstallWorkflow.h"
#include "controller/InstallSteps.h"
#include "controller/InstallerTexts.h"
#include "controller/StartupChecks.h"
#include "system/RegistryRecords.h"
#include "ui/Obj_TransLang.h"
#include "ui/UntCheckIfInstalled.h"
#include "ui/UntConfirmbox.h"
#include "ui/UntMsgBox.h"

namespace ws::testing {
namespace {

using ui::TLanguage;

// The cases expect the three ids marked Chinese to get Lang_CH and the other ids Lang_EN. A /lang
// switch names the table in either case and overrides the id. An unknown value falls back to the
// id. Each case parses its arguments against the root as base folder before chooseLanguage sees
// them.
TEST(Language, ChosenBySwitchElseByTheUsersInterfaceLanguage) {
  const struct {
    std::vector<std::wstring> args;
    std::uint16_t user;
    TLanguage expected;
  } cases[] = {
      {{}, 0x0804, TLanguage::Lang_CH},          // zh-CN
      {{}, 0x0404, TLanguage::Lang_CH},          // zh-TW: the Chinese table rather than English
      {{}, 0x1004, TLanguage::Lang_CH},          // zh-SG
      {{}, 0x0409, TLanguage::Lang_EN},
      {{}, 0x0407, TLanguage::Lang_EN},          // German: English, the second table
      {{}, 0x0411, TLanguage::Lang_EN},
      {{L"/lang=en"}, 0x0804, TLanguage::Lang_EN},
      {{L"/LANG=ZH"}, 0x0409, TLanguage::Lang_CH},
      {{L"/lang=fr"}, 0x0409, TLanguage::Lang_EN},  // unknown: the user's
      {{L"/lang=en", L"/lang=zh"}, 0x0409, TLanguage::Lang_CH},  // the later one wins
  };
  for (const auto& c : cases) {
    // Several cases share an id, so the trace shows which id failed but not which of those cases.
    SCOPED_TRACE(c.user);
    EXPECT_EQ(chooseLanguage(parseCommandLine(c.args, L"C:\\"), c.user), c.expected);
  }
}

// ---- the tables against the program ----

bool hasWords(const std::wstring& text) {
  // A character counts when iswalpha accepts it or its code is at or above 0x2E80. Captions made
  // only of digits, punctuation or spaces are therefore left out of every comparison.
  for (wchar_t c : text)
    if (std::iswalpha(c) || c >= 0x2E80) return true;
  return false;
}

// Only the second half of hasWords's test. It is used to prove that no English text still carries
// such characters.
bool hasChinese(const std::wstring& text) {
  for (wchar_t c : text)
    if (c >= 0x2E80) return true;
  return false;
}

// Every caption and hint with words, of every control of a form: "name Code" -> text.
std::map<std::wstring, std::wstring> textsOf(ui::TForm& form) {
  std::map<std::wstring, std::wstring> out;
  // Walks every component the form owns. Those that are not controls have no caption or hint and
  // are skipped.
  for (const auto& owned : form.components()) {
    auto* c = dynamic_cast<ui::TControl*>(owned.get());
    if (!c) continue;
    std::wstring caption;
    // Keys read "<control name> Text" or "<control name> Hint", so a table line's name can be
    // rebuilt by removing the space, as the Chinese test does.
    if (c->getTextProperty(ui::prop::kCaption, caption) && hasWords(caption)) out[c->name() + L" Text"] = caption;
    if (hasWords(c->hint())) out[c->name() + L" Hint"] = c->hint();
  }
  return out;
}

// Builds the same four forms in a fixed order (main window, message box, confirm box,
// already-installed box), either translated or as designed. Index i names the same form in every
// list the tests compare.
class TextTables : public ::testing::Test {
protected:
  TInstallerHarness h;  // the skin and both tables, as the program carries them
  ui::TUiContext ctx{h.resources, h.windows};

  // The four forms in the language, each translated as the program does it.
  std::vector<std::unique_ptr<ui::TForm>> forms(TLanguage lang, bool translated = true) {
    // With translated false, the context is forced to English and no table is applied, so every
    // form keeps its design's own texts.
    ctx.language = translated ? lang : TLanguage::Lang_EN;
    fakes::FakeResources none;
    std::vector<std::unique_ptr<ui::TForm>> out;
    // The main window is built from its design and, when translated, passed through TTransLang.
    // The three dialogs get their texts when they are built instead.
    out.push_back(std::make_unique<ui::TForm>(ctx, nullptr, &TFrmCommInst::design));
    if (translated) ui::TTransLang(h.resources, L"", lang, false, false).TransFormLang(*out.back(), true);
    ui::TUiContext& c = ctx;
    // Translated dialogs are built on the fixture's context, which has the full resources. Design
    // dialogs get a context whose resources hold only the listed skin images, copied byte for byte
    // from the harness, so they keep their look but find no table.
    auto untranslated = [&](auto make) {
      // Built without tables: the design's own texts.
      if (translated) return make(c);
      fakes::FakeResources skinOnly;
      for (const wchar_t* name : {L"msgbox", L"icon_warn", L"icon_ques", L"btn_msg_normal", L"btn_msg_over",
                                  L"btn_msg_down", L"btn_empty_normal", L"btn_empty_over", L"btn_empty_down"})
        skinOnly.add(name, L"FILE", std::vector<std::uint8_t>(h.resources.find(name, L"FILE")->begin(),
                                                              h.resources.find(name, L"FILE")->end()));
      ui::TUiContext bare{skinOnly, h.windows};
      return make(bare);
    };
    // Each dialog gets an empty message, so only its fixed controls' texts take part.
    out.push_back(untranslated([](ui::TUiContext& x) -> std::unique_ptr<ui::TForm> { return std::make_unique<ui::TFrmMsgBox>(x, L""); }));
    out.push_back(untranslated([](ui::TUiContext& x) -> std::unique_ptr<ui::TForm> { return std::make_unique<ui::TFrmConfirmbox>(x, L"", true); }));
    out.push_back(untranslated([](ui::TUiContext& x) -> std::unique_ptr<ui::TForm> { return std::make_unique<ui::TFrmCheckIfInstall>(x, L""); }));
    return out;
  }
};

TEST_F(TextTables, TheChineseTableIsTheProgramsOwnTexts) {
  const auto design = forms(TLanguage::Lang_CH, false);
  const auto chinese = forms(TLanguage::Lang_CH);
  for (std::size_t i = 0; i < design.size(); ++i) {
    SCOPED_TRACE(wideToUtf8(design[i]->name()));
    const auto own = textsOf(*design[i]);
    EXPECT_FALSE(own.empty());
    // The translated form must show exactly the design's keys and texts: none changed, added or
    // lost.
    EXPECT_EQ(textsOf(*chinese[i]), own) << "the table sets every text, each as the design has it";
    const ui::TTransLang table(h.resources, L"", TLanguage::Lang_CH, false, false);
    std::set<std::wstring> lines;
    // Only the part before '=' of each line in the form's section is kept, which is the line's
    // name.
    for (const std::wstring& line : table.sectionLines(design[i]->name())) lines.insert(line.substr(0, line.find(L'=')));
    for (const auto& [key, text] : own) {
      // The key "btnInstall Text" splits into "btnInstall" and "Text", and the line expected is
      // "btnInstallText".
      const std::wstring name = key.substr(0, key.find(L' ')), code = key.substr(key.find(L' ') + 1);
      EXPECT_TRUE(lines.count(name + code)) << wideToUtf8(key) << " has no line";
    }
  }
  const ui::TMessageTexts messages(h.resources, TLanguage::Lang_CH);
  // The default "(none)" makes a missing key fail with a visible value rather than an empty one.
  for (const TMessageKey& m : installerMessages()) EXPECT_EQ(messages.text(m.key, L"(none)"), m.chinese) << wideToUtf8(m.key);
}

TEST_F(TextTables, TheEnglishTableTranslatesEveryText) {
  const auto chinese = forms(TLanguage::Lang_CH);
  const auto english = forms(TLanguage::Lang_EN);
  for (std::size_t i = 0; i < chinese.size(); ++i) {
    SCOPED_TRACE(wideToUtf8(chinese[i]->name()));
    const auto zh = textsOf(*chinese[i]), en = textsOf(*english[i]);
    // Equal sizes plus every English key also present in the Chinese map means both carry the same
    // keys. A translation left without word characters would drop its key and fail here.
    ASSERT_EQ(en.size(), zh.size());
    for (const auto& [key, text] : en) {
      EXPECT_TRUE(zh.count(key)) << wideToUtf8(key);
      EXPECT_FALSE(hasChinese(text)) << wideToUtf8(key) << ": " << wideToUtf8(text);
    }
  }
  const ui::TMessageTexts messages(h.resources, TLanguage::Lang_EN);
  for (const TMessageKey& m : installerMessages()) {
    // An empty default makes a missing English message fail the check below.
    const std::wstring text = messages.text(m.key, L"");
    EXPECT_FALSE(text.empty()) << wideToUtf8(m.key);
    EXPECT_FALSE(hasChinese(text)) << wideToUtf8(m.key);
  }
  // Both placeholders must survive translation because downloadStatusText fills them; see
  // DownloadStatusAndPlatformBoxes for a worked result.
  EXPECT_EQ(messages.text(L"StatusDownloading", L"").find(L"%1") != std::wstring::npos &&
                messages.text(L"StatusDownloading", L"").find(L"%2") != std::wstring::npos,
            true);
}

// ---- a run in English ----

class English : public ::testing::Test {
protected:
  TInstallerHarness h;
};

TEST_F(English, TheWindowItsDialogsMessagesAndStatusLines) {
  h.serveDownload(samplePackage());
  TFrmCommInst& w = h.start({L"/lang=en"});
  EXPECT_EQ(w.btnInstall->caption(), L"Install now");
  EXPECT_EQ(w.lblDesOptions->caption(), L"Custom install");
  EXPECT_EQ(w.imgbtnClose->accessibleName(), L"Close");
  EXPECT_EQ(w.btnInstall->font().name, L"Tahoma") << "the English table's font";
  EXPECT_EQ(w.btnInstall->font().height, 17) << "at the design's height";
  // The close click raises the exit question. With dialogAnswers empty the harness answers 2,
  // which the log records as "no", so the window stays open for the steps below.
  w.imgbtnClose->click();  // the exit question, answered no
  // A nullopt answer cancels the folder browser; the test only needs the browser's title.
  h.folderBrowser.answer = std::nullopt;
  w.btnChangeInstall->click();
  h.clickInstall();
  EXPECT_EQ(h.dialogs.at(0).form, L"FrmConfirmbox");
  EXPECT_EQ(h.dialogs.at(0).message, L"Are you sure you want to quit the installation?");
  EXPECT_EQ(h.folderBrowser.titles.back(), L"Choose the folder to install the software in");
  EXPECT_EQ(w.lblWaitingInfo->caption(), L"Registering the software with Windows...");
  // Matches the text anywhere in a log line rather than the whole line.
  const auto logged = [this](const std::wstring& text) {
    const auto lines = h.logLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
  };
  EXPECT_TRUE(logged(L", language en"));
  EXPECT_TRUE(logged(L"question: Are you sure you want to quit the installation? -> no"));
}

TEST_F(English, DownloadStatusAndPlatformBoxes) {
  // No /lang switch here, so the interface language id alone picks English.
  h.windows.uiLanguage = 0x0409;  // an English Windows, no switch
  TFrmCommInst& w = h.start();
  // 3 << 20 bytes done of 10 << 20 at 1 << 20 bytes a second is rendered as 3.0 / 10.0 MB at 1.0
  // MB/s.
  w.setStatus(downloadStatusText(3 << 20, 10 << 20, 1 << 20, w.text(installtext::kStatusDownloading)));
  EXPECT_EQ(w.lblWaitingInfo->caption(), L"Downloading 3.0 / 10.0 MB, 1.0 MB/s");
  // Both the keyed route and the app-message route give English texts, so the boxes follow the
  // window's language.
  h.platform->boxes.showAppMessage(kMsgServiceNameMissing, kMbOk);
  h.platform->boxes.show(0, installtext::kMsgRetryNetwork, installtext::kCaptionWarning, kMbYesNo);
  EXPECT_EQ(h.boxes.texts(), (std::vector<std::wstring>{L"No service name is configured",
                                                         L"The network connection failed. Try again?"}));
  // A message that matches no installer text passes through unchanged.
  h.platform->boxes.showAppMessage(L"System Error.  Code: 5.", kMbOk);
  EXPECT_EQ(h.boxes.texts().back(), L"System Error.  Code: 5.") << "not the installer's own text";
}

TEST_F(English, TheAlreadyInstalledQuestion) {
  // A DisplayIcon under the product's uninstall key makes start-up treat the product as installed
  // and ask before showing the window.
  h.registry.setString(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), L"DisplayIcon",
                       L"\"D:\\Velmora\\quorix.exe\"");
  h.start({L"/lang=en"});
  ASSERT_FALSE(h.dialogs.empty());
  EXPECT_EQ(h.dialogs[0].form, L"FrmCheckIfInstall");
  EXPECT_EQ(h.dialogs[0].message,
            L"This software is already installed on this computer. Update it to the latest version?");
}

TEST_F(English, TheProductsEnglishTextsWhereTheConfigurationHasThem) {
  const struct {
    const char* extra;
    std::vector<std::wstring> args;
    const wchar_t* caption;
    const wchar_t* bigTitle;
    const wchar_t* shortcut;
  } cases[] = {
      {R"("TitleEn": "Velmora Setup EN", "BigTitleEn": "Velmora Viewer", "ShortcutNameEn": "Velmora Viewer")",
       {L"/lang=en"}, L"Velmora Setup EN", L"Velmora Viewer", L"Velmora Viewer"},
      {R"("TitleEn": "Velmora Setup EN", "BigTitleEn": "Velmora Viewer")", {L"/lang=zh"}, L"Velmora Setup", L"Velmora",
       L"Velmora"},
      {R"("BigTitleEn": "")", {L"/lang=en"}, L"Velmora Setup", L"Velmora", L"Velmora"},  // none: the Chinese stay
  };
  // One harness serves all cases. Each case sets its configuration before start builds the window
  // it checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    h.setConfig(configJson(c.extra));
    TFrmCommInst& w = h.start(c.args);
    EXPECT_EQ(w.caption(), c.caption);
    EXPECT_EQ(w.lblBigTitle->caption(), c.bigTitle);
    EXPECT_EQ(w.config()->ShortcutName, c.shortcut);
  }
}

TEST_F(English, AnInstallationInEnglishIsRemovedByAnUninstallerInChinese) {
  h.setConfig(configJson(R"("ShortcutNameEn": "Velmora Viewer")"));
  h.serveDownload(samplePackage());
  h.start({L"/lang=en"});
  h.clickInstall();
  const std::wstring desktop = L"C:\\Users\\tester\\Desktop\\";
  ASSERT_TRUE(h.disk.exists(desktop + L"Velmora Viewer.lnk"));
  EXPECT_FALSE(h.disk.exists(desktop + L"Velmora.lnk"));
  const std::wstring uninstaller = std::wstring(kInstallDir) + L"\\unin.exe";
  // Running from unin.exe in the install folder selects uninstall mode. Locking its resolved,
  // upper-cased path keeps the running uninstaller's own file from being deleted.
  h.folders.exePath = uninstaller;
  h.disk.locked.insert(upperCase(h.disk.resolve(uninstaller)));
  TFrmCommInst& w = h.start({L"/lang=zh"});
  // With /lang=zh the uninstall button carries the Chinese caption.
  EXPECT_EQ(w.btnUninstall->caption(), L"\u5378\u8F7D\u8F6F\u4EF6");
  w.btnUninstall->click();
  // The shortcuts named by the English run are removed from the desktop and the Start menu, though
  // the uninstaller itself runs in Chinese.
  EXPECT_FALSE(h.disk.exists(desktop + L"Velmora Viewer.lnk"));
  EXPECT_FALSE(h.disk.exists(
      L"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora\\Velmora Viewer.lnk"));
}

}  // namespace
}  // namespace ws::testing
