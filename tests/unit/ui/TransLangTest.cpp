/*
 * Tests TTransLang, which reads a language text resource and applies the form's section to its
 * components and fonts. The fixture builds a form named FrmTest with a label, an edit, a button, a
 * list view, a status bar, two combo boxes and a timer. translate wraps one line in a [FrmTest]
 * ... [End] section, stores it as the EN/Lang text, then runs a fresh engine. In the lines used
 * here, each line is a component name followed by a four-letter property tag, '=' and a value, and
 * the LineCase table checks one such line per row. Separate tests cover section matching, error
 * stops, the [TranMsg] message table and enciphered text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "common/AES.h"
#include "ui/Form.h"
#include "ui/Obj_TransLang.h"
#include "ui/TextImageButton.h"
#include "ui/UiErrors.h"

namespace ws::ui {
namespace {

class TransLang : public ::testing::Test, protected test::UiFixtureBase {
protected:
  // The label's bounds start at left 10 and width 100, the values that the Left and Widt lines
  // below add to.
  TransLang() {
    form = std::make_unique<TForm>(ctx, nullptr, [](TForm& f) {
      f.setName(L"FrmTest");
      f.setCaption(L"design caption");
      auto place = [&f](TControl& c) { c.setParent(&f); };
      TLabel& lbl = f.add<TLabel>(L"lblTitle");
      place(lbl);
      lbl.setCaption(L"design");
      lbl.setBounds(10, 20, 100, 17);
      place(f.add<TEdit>(L"edtPath"));
      place(f.add<TTextImageButton>(L"btnGo"));
      TListView& lv = f.add<TListView>(L"lvFiles");
      place(lv);
      // Three design columns: a Colu line may rename up to three of them, and four items raise
      // EListError.
      lv.columns() = {L"c0", L"c1", L"c2"};
      TStatusBar& sb = f.add<TStatusBar>(L"sbMain");
      place(sb);
      sb.panels() = {L"p0", L"p1"};
      TComboBox& cb = f.add<TComboBox>(L"cbPlain");
      place(cb);
      cb.items() = {L"old"};
      cb.setText(L"old text");
      // The second argument gives this combo a different class name, and a Comb line then keeps
      // its text, while the plain combo's text is cleared.
      TComboBox& rz = f.add<TComboBox>(L"cbRz", L"TRzComboBox");
      place(rz);
      rz.items() = {L"old"};
      rz.setText(L"old text");
      // The timer has no font; a line that names it leaves the form unchanged.
      f.add<TTimer>(L"tmrTick");
    });
    TFont designFont;
    designFont.name = L"DesignFont";
    // The label gets its own font name, so the tests can tell whether translation replaced it.
    form->find<TLabel>(L"lblTitle")->setFont(designFont);
  }
  // A later call replaces the earlier text for engines created after it, which the enciphered-text
  // test relies on.
  void setLanguageText(const std::string& utf8) { res.addText(L"EN", L"Lang", utf8); }
  void translate(const std::string& section, bool changeFont = true) {
    setLanguageText("[FrmTest]\r\n" + section + "\r\n[End]\r\n");
    // The version string is what a [Version] marker in a value is replaced with.
    TTransLang engine(res, L"2.0.1.4", TLanguage::Lang_EN, false, false);
    engine.TransFormLang(*form, changeFont);
  }
  TLabel& label() { return *form->find<TLabel>(L"lblTitle"); }
  std::unique_ptr<TForm> form;
};

TEST_F(TransLang, WithoutLanguageTextOnlyTheFontChanges) {
  // There is no language text here, so only the form font changes, to Tahoma 9; the captions and
  // the label's own font stay as designed.
  TTransLang engine(res, L"1.0", TLanguage::Lang_EN, false, false);
  engine.TransFormLang(*form, true);
  EXPECT_EQ(form->font().name, L"Tahoma");
  EXPECT_EQ(form->font().size(), 9);
  EXPECT_EQ(form->caption(), L"design caption");
  EXPECT_EQ(label().caption(), L"design");
  EXPECT_EQ(label().font().name, L"DesignFont");
}

TEST_F(TransLang, LanguageFontsFollowTheTable) {
  const struct {
    TLanguage lang;
    const wchar_t* name;
    int size;
  } cases[] = {{TLanguage::Lang_JA, L"MS Mincho", 9},
               {TLanguage::Lang_KO, L"Tahoma", 8},
               {TLanguage::Lang_RU, L"Arial Narrow", 9},
               {TLanguage::Lang_HK, L"\u65B0\u7D30\u660E\u9AD4", 9}};
  for (const auto& c : cases) {
    // A fresh engine for each language sets that language's font name and size from its table.
    TTransLang engine(res, L"", c.lang, false, false);
    engine.TransFormLang(*form, true);
    EXPECT_EQ(form->font().name, c.name);
    EXPECT_EQ(form->font().size(), c.size);
  }
}

struct LineCase {
  const char* what;
  const char* line;
  std::function<void(TForm&)> check;
};

class TransLangLines : public TransLang, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TransLangLines, AppliesTheLine) {
  // Each row translates its one line into a fresh section, then checks the form.
  translate(GetParam().line);
  GetParam().check(*form);
}

std::wstring captionOf(TForm& f, const wchar_t* name) { return f.find<TControl>(name)->caption(); }

INSTANTIATE_TEST_SUITE_P(
    Lines, TransLangLines,
    ::testing::Values(
        LineCase{"TextSetsCaption", "lblTitleText=Hello",
                 [](TForm& f) { EXPECT_EQ(captionOf(f, L"lblTitle"), L"Hello"); }},
        LineCase{"LineBreakMarker", "lblTitleText=one#$two",
                 [](TForm& f) { EXPECT_EQ(captionOf(f, L"lblTitle"), L"one\r\ntwo"); }},
        LineCase{"EditGetsText", "edtPathText=C:\\x",
                 [](TForm& f) {
                   EXPECT_EQ(f.find<TEdit>(L"edtPath")->text(), L"C:\\x");
                   // Text goes to the edit's text, and its caption stays empty.
                   EXPECT_EQ(f.find<TEdit>(L"edtPath")->caption(), L"");
                 }},
        LineCase{"VersionMarker", "lblTitleText=Setup [Version] beta",
                 [](TForm& f) { EXPECT_EQ(captionOf(f, L"lblTitle"), L"Setup  2.0.1.4"); }},
        LineCase{"OnlyFirstEqualsSeparates", "lblTitleText=a=b=c",
                 [](TForm& f) { EXPECT_EQ(captionOf(f, L"lblTitle"), L"a=b=c"); }},
        LineCase{"WidthIsAdded", "lblTitleWidt=-10", [](TForm& f) { EXPECT_EQ(f.find<TControl>(L"lblTitle")->width(), 90); }},
        LineCase{"LeftIsAdded", "lblTitleLeft=5", [](TForm& f) { EXPECT_EQ(f.find<TControl>(L"lblTitle")->left(), 15); }},
        LineCase{"FormCaption", "FrmCaptionText=Title", [](TForm& f) { EXPECT_EQ(f.caption(), L"Title"); }},
        LineCase{"FormPrefixAnyCase", "frmWhateverHint=Lower", [](TForm& f) { EXPECT_EQ(f.caption(), L"Lower"); }},
        LineCase{"OtherTextProperty", "lblTitleHint=tip", [](TForm& f) { EXPECT_EQ(f.find<TControl>(L"lblTitle")->hint(), L"tip"); }},
        LineCase{"ButtonCaption", "btnGoText=Go", [](TForm& f) { EXPECT_EQ(captionOf(f, L"btnGo"), L"Go"); }},
        LineCase{"ColumnsUpToLastBar", "lvFilesColu=A|B|C",
                 [](TForm& f) {
                   // Only items followed by a bar are used, so "C" after the last bar is dropped
                   // and the third column keeps "c2".
                   EXPECT_EQ(f.find<TListView>(L"lvFiles")->columns(), (std::vector<std::wstring>{L"A", L"B", L"c2"}));
                 }},
        LineCase{"StatusPanels", "sbMainSBar=x|y|",
                 [](TForm& f) {
                   // "x|y|" gives exactly the two panels x and y.
                   EXPECT_EQ(f.find<TStatusBar>(L"sbMain")->panels(), (std::vector<std::wstring>{L"x", L"y"}));
                 }},
        LineCase{"ComboClearedWhole", "cbPlainComb=one|two|",
                 [](TForm& f) {
                   auto* cb = f.find<TComboBox>(L"cbPlain");
                   EXPECT_EQ(cb->items(), (std::vector<std::wstring>{L"one", L"two"}));
                   // A plain combo gets the new items and loses its old text.
                   EXPECT_EQ(cb->text(), L"");
                 }},
        LineCase{"RzComboKeepsText", "cbRzComb=one|",
                 [](TForm& f) {
                   auto* cb = f.find<TComboBox>(L"cbRz");
                   EXPECT_EQ(cb->items(), (std::vector<std::wstring>{L"one"}));
                   // The combo with the other class name gets the new items but keeps "old text".
                   EXPECT_EQ(cb->text(), L"old text");
                 }},
        LineCase{"ColumnsOnOtherClassIgnored", "lblTitleColu=A|B|",
                 [](TForm& f) { EXPECT_EQ(captionOf(f, L"lblTitle"), L"design"); }},
        LineCase{"StatusPanelsOnOtherClassIgnored", "lblTitleSBar=A|B|C|",
                 [](TForm& f) { EXPECT_EQ(captionOf(f, L"lblTitle"), L"design"); }},
        LineCase{"FontNameOnEveryNamedComponent", "lblTitleXxxx=whatever",
                 [](TForm& f) {
                   // Even a line with an unknown property switches the named component's font to
                   // the language font, while its caption stays as designed.
                   EXPECT_EQ(f.find<TControl>(L"lblTitle")->font().name, L"Tahoma");
                   EXPECT_EQ(captionOf(f, L"lblTitle"), L"design");
                 }},
        LineCase{"FontSizeUntouched", "lblTitleText=x",
                 [](TForm& f) { EXPECT_EQ(f.find<TControl>(L"lblTitle")->font().height, TFont().height); }},
        LineCase{"UnknownComponent", "nobodyText=x", [](TForm& f) { EXPECT_EQ(f.caption(), L"design caption"); }},
        LineCase{"LineWithoutEquals", "just a comment",
                 [](TForm& f) { EXPECT_EQ(captionOf(f, L"lblTitle"), L"design"); }},
        LineCase{"ComponentWithoutFont", "tmrTickText=x", [](TForm& f) { EXPECT_EQ(f.caption(), L"design caption"); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TransLang, SectionHeaderComparesWithCase) {
  // "[frmtest]" differs from the form name only in case, so its section is skipped; bare \n line
  // ends also split lines.
  setLanguageText("[frmtest]\nlblTitleText=wrong\n[End]\n[FrmTest]\nlblTitleText=right");
  TTransLang engine(res, L"", TLanguage::Lang_EN, false, false);
  engine.TransFormLang(*form, true);
  EXPECT_EQ(label().caption(), L"right");
}

TEST_F(TransLang, SectionEndsAtEndMarker) {
  // The Hint line after [End] belongs to no section and is not applied.
  setLanguageText("[FrmTest]\r\nlblTitleText=in\r\n[End]\r\nlblTitleHint=out");
  TTransLang engine(res, L"", TLanguage::Lang_EN, false, false);
  engine.TransFormLang(*form, true);
  EXPECT_EQ(label().caption(), L"in");
  EXPECT_EQ(label().hint(), L"");
}

TEST_F(TransLang, ConversionErrorStopsAfterEarlierLines) {
  // "abc" is no number for Widt, so EConvertError is thrown: the Text line before it is already
  // applied, and the Hint line after it is never reached.
  setLanguageText("[FrmTest]\nlblTitleText=first\nlblTitleWidt=abc\nlblTitleHint=never");
  TTransLang engine(res, L"", TLanguage::Lang_EN, false, false);
  EXPECT_THROW(engine.TransFormLang(*form, true), EConvertError);
  EXPECT_EQ(label().caption(), L"first");
  EXPECT_EQ(label().hint(), L"");
}

TEST_F(TransLang, TooManyItemsRaiseTheListIndexError) {
  // Four items for three columns, and three for the two panels, each raise EListError.
  for (const char* line : {"lvFilesColu=a|b|c|d|", "sbMainSBar=a|b|c|"}) {
    setLanguageText(std::string("[FrmTest]\n") + line);
    TTransLang engine(res, L"", TLanguage::Lang_EN, false, false);
    EXPECT_THROW(engine.TransFormLang(*form, true), EListError) << line;
  }
}

TEST_F(TransLang, MessageTable) {
  setLanguageText("[TranMsg]\nhello=Hallo#$Welt\nskipped line\nk=a=b\n[End]\n");
  // A true fourth argument reads [TranMsg] into msgList. The line without '=' is skipped, the
  // value is split at its first '=', and "#$" again becomes CRLF, giving two entries.
  TTransLang engine(res, L"", TLanguage::Lang_EN, true, false);
  EXPECT_EQ(engine.msgList().size(), 2u);
  EXPECT_EQ(engine.msgList().at(L"hello"), L"Hallo\r\nWelt");
  EXPECT_EQ(engine.msgList().at(L"k"), L"a=b");
  TTransLang without(res, L"", TLanguage::Lang_EN, false, false);
  EXPECT_TRUE(without.msgList().empty());
}

TEST_F(TransLang, DuplicateMessageKeyRaisesFromTheConstructor) {
  setLanguageText("[TranMsg]\nk=1\nk=2\n");
  // The second "k" throws while the table is being read in the constructor.
  EXPECT_THROW(TTransLang(res, L"", TLanguage::Lang_EN, true, false), EListError);
}

TEST_F(TransLang, EncipheredText) {
  // The section is enciphered with kLangTextKey into a hex string and stored as UTF-8; a true
  // fifth argument deciphers it before parsing.
  const std::wstring hex = encipherConstant(L"[FrmTest]\r\nlblTitleText=secret", kLangTextKey);
  setLanguageText(wideToUtf8(hex));
  TTransLang engine(res, L"", TLanguage::Lang_EN, false, true);
  engine.TransFormLang(*form, true);
  EXPECT_EQ(label().caption(), L"secret");
  // Text that is not hex leaves the engine with no lines, and no exception is thrown.
  res.addText(L"EN", L"Lang", "not hex at all");
  TTransLang broken(res, L"", TLanguage::Lang_EN, false, true);
  EXPECT_TRUE(broken.allStrList().empty());
}

}  // namespace
}  // namespace ws::ui
