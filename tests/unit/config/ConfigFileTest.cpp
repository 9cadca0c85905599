/*
 * Tests build TConfigFile from JSON text with a fake registry and fake system folders, so nothing
 * touches the machine. They fix how keys are coerced: flags by JSON truthiness, AllowDowngrade
 * only by literal true, text keys empty unless they are strings, macros expanded regardless of
 * case, extension lists split on '|'. They also cover where the download source comes from and
 * where it is stored: the setup file name or the document when installing, the registry when
 * uninstalling. Registry errors, unparsable documents and unsafe names raise EAppError, the last
 * before anything is written.
 */
#include <gtest/gtest.h>

#include "common/AppError.h"
#include "config/ConfigFile.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeSystemFolders.h"

namespace ws {
namespace {

class ConfigFileTest : public ::testing::Test {
protected:
  // installMode defaults to the installer side; every config the fixture makes shares one fake
  // registry, so values written by one make() stay visible to stored() and to later configs.
  TConfigFile make(const std::string& json, bool installMode = true) {
    return TConfigFile(utf8ToWide(json), installMode, reg, folders);
  }
  // Reads what the config wrote under the product key; every document here uses the SoftId
  // "velmora_win" that forms this path.
  std::wstring stored(const wchar_t* name) {
    return reg.stringValue(HKeyRoot::CurrentUser, L"SOFTWARE\\velmora_win", name);
  }
  fakes::FakeRegistry reg;
  fakes::FakeSystemFolders folders;
};

TEST_F(ConfigFileTest, FlagCoercion) {
  struct Case { const char* json; bool expected; };
  // Strings are true when non-empty, even "0" and "false"; numbers when non-zero, so 0.0 is false
  // and 0.5 true; objects and arrays are always true; null and false never.
  const Case cases[] = {
      {"\"\"", false}, {"\"no\"", true}, {"\"0\"", true}, {"\"false\"", true},
      {"0", false}, {"1", true}, {"-3", true}, {"0.0", false}, {"0.5", true},
      {"true", true}, {"false", false}, {"null", false}, {"{}", true}, {"[]", true},
  };
  for (const auto& c : cases) {
    const auto cfg = make(std::string("{\"SoftId\":\"velmora_win\",\"XPSupported\":") + c.json +
                          ",\"RunAtStartup\":" + c.json + "}");
    EXPECT_EQ(cfg.RunAtStartup, c.expected) << c.json;
    EXPECT_EQ(cfg.XPSupported, c.expected) << c.json;
  }
  // A flag missing from the document reads as false.
  EXPECT_FALSE(make("{\"SoftId\":\"velmora_win\"}").RunAsAdmin);  // absent
}

// Downgrades are allowed by JSON true only: "false" must not switch the check off.
TEST_F(ConfigFileTest, AllowDowngradeOnlyByTrue) {
  struct Case { const char* json; bool expected; };
  const Case cases[] = {{"true", true}, {"false", false}, {"\"false\"", false}, {"\"true\"", false},
                        {"1", false}, {"null", false}};
  for (const auto& c : cases)
    EXPECT_EQ(make(std::string("{\"SoftId\":\"velmora_win\",\"AllowDowngrade\":") + c.json + "}").AllowDowngrade,
              c.expected)
        << c.json;
  EXPECT_FALSE(make("{\"SoftId\":\"velmora_win\"}").AllowDowngrade);
}

TEST_F(ConfigFileTest, TextKeysOfOtherTypesReadEmpty) {
  // Non-string values such as null and 3 read as empty text rather than being converted; the UTF-8
  // bytes of BigTitle must decode to the two code points expected below.
  const auto cfg = make("{\"SoftId\":\"velmora_win\",\"Title\":null,\"Version\":3,\"MainProg\":\"quorix.exe\","
                        "\"BigTitle\":\"\xE7\x9C\x8B\xE5\x9B\xBE\"}");
  EXPECT_EQ(cfg.Title, L"");
  EXPECT_EQ(cfg.Version, L"");
  EXPECT_EQ(cfg.MainProg, L"quorix.exe");
  EXPECT_EQ(cfg.BigTitle, L"\u770B\u56FE");
  // Keys absent from the document also read empty.
  EXPECT_EQ(cfg.RegDllName2, L"");
  EXPECT_EQ(cfg.ConfigFileDeletedBeforeInstall, L"");
}

TEST_F(ConfigFileTest, MacrosExpandedInAnyCase) {
  // Expansion uses the fake folders, so %AppData% becomes the tester's Roaming folder and
  // %LOCALappdata% the Local one; every macro in the ';'-separated list is replaced.
  const auto cfg = make("{\"SoftId\":\"velmora_win\",\"ConfigPathForUinstall\":\"%AppData%\\\\velmora_win\","
                        "\"ConfigFileDeletedBeforeInstall\":\"%LOCALappdata%\\\\v\\\\c.ini;%appdata%\"}");
  EXPECT_EQ(cfg.ConfigPathForUinstall, L"C:\\Users\\tester\\AppData\\Roaming\\velmora_win");
  EXPECT_EQ(cfg.ConfigFileDeletedBeforeInstall,
            L"C:\\Users\\tester\\AppData\\Local\\v\\c.ini;C:\\Users\\tester\\AppData\\Roaming");
}

TEST_F(ConfigFileTest, ExtensionList) {
  // An empty text gives an empty list rather than one empty item.
  EXPECT_TRUE(make("{\"SoftId\":\"velmora_win\",\"AssociatedExts\":\"\"}").AssociatedExts.empty());
  // The leading '*' of each pattern is dropped; an empty entry between two separators is kept as
  // an empty string.
  EXPECT_EQ(make("{\"SoftId\":\"velmora_win\",\"AssociatedExts\":\"*.abc|*.xyz\"}").AssociatedExts, (TStringList{L".abc", L".xyz"}));
  EXPECT_EQ(make("{\"SoftId\":\"velmora_win\",\"AssociatedExts\":\"*.a||*.b\"}").AssociatedExts, (TStringList{L".a", L"", L".b"}));
}

TEST_F(ConfigFileTest, SourceFromFileNameIsRecorded) {
  // With FromSource empty the source comes from the setup file name: "-k77" gives keyword id 77,
  // the text after '_' gives "abc", and the "(2)" suffix is ignored; both are written to the
  // registry.
  folders.exePath = L"C:\\Downloads\\setup-k77_abc(2).exe";
  const auto cfg = make("{\"SoftId\":\"velmora_win\",\"FromSource\":\"\"}");
  EXPECT_EQ(cfg.FromSource, L"abc");
  EXPECT_EQ(cfg.FromKeywordID, L"77");
  EXPECT_EQ(stored(L"source"), L"abc");
  EXPECT_EQ(stored(L"kid"), L"77");
}

TEST_F(ConfigFileTest, DocumentSourceIsSavedWithoutKid) {
  folders.exePath = L"C:\\Downloads\\setup-k77_abc.exe";
  // A source named in the document wins over the file name, and then no keyword id is derived or
  // stored.
  const auto cfg = make("{\"SoftId\":\"velmora_win\",\"FromSource\":\"partner9\"}");
  EXPECT_EQ(cfg.FromSource, L"partner9");
  EXPECT_EQ(cfg.FromKeywordID, L"");
  EXPECT_EQ(stored(L"source"), L"partner9");
  EXPECT_FALSE(reg.value(HKeyRoot::CurrentUser, L"SOFTWARE\\velmora_win", L"kid"));
}

TEST_F(ConfigFileTest, NoneSourceIsStoredToo) {
  folders.exePath = L"C:\\setup.exe";
  // A name without '_' gives "none", which isValidSourceFound rejects but which is still written.
  const auto cfg = make("{\"SoftId\":\"velmora_win\"}");
  EXPECT_EQ(cfg.FromSource, L"none");
  EXPECT_FALSE(cfg.isValidSourceFound());
  EXPECT_EQ(stored(L"source"), L"none");
}

TEST_F(ConfigFileTest, UninstallerReadsStoredSource) {
  reg.setString(HKeyRoot::CurrentUser, L"SOFTWARE\\velmora_win", L"source", L"stored");
  // In uninstall mode the stored source replaces the document's value and the keyword id stays
  // empty.
  const auto cfg = make("{\"SoftId\":\"velmora_win\",\"FromSource\":\"doc\"}", false);
  EXPECT_EQ(cfg.FromSource, L"stored");
  EXPECT_EQ(cfg.FromKeywordID, L"");
  EXPECT_FALSE(cfg.FbInstallMode);
}

TEST_F(ConfigFileTest, RegistryErrorsReachTheCaller) {
  // An unopenable key makes the installer's write raise; a DWORD where the uninstaller reads the
  // source string makes the read raise.
  reg.denyAccess(HKeyRoot::CurrentUser, L"SOFTWARE\\velmora_win");
  EXPECT_THROW(make("{\"SoftId\":\"velmora_win\"}"), EAppError);
  reg.denied.clear();
  reg.setValue(HKeyRoot::CurrentUser, L"SOFTWARE\\velmora_win", L"source", TRegType::Dword, regDwordData(1));
  EXPECT_THROW(make("{\"SoftId\":\"velmora_win\"}", false), EAppError);
}

TEST_F(ConfigFileTest, UnsupportedDocumentsRaise) {
  for (const char* doc : {"not json", "[1,2]", "\"text\"", "{\"a\":", "42"}) {
    EXPECT_THROW(make(doc), EAppError) << doc;
  }
  // Empty input parses as an empty object and is then refused for lack of SoftId.
  EXPECT_THROW(make(""), EAppError) << "parsed as {}: no identifier";
}

// Values that become file names, folder names and registry keys are checked
// before any of them is used: a refused configuration records nothing.
TEST_F(ConfigFileTest, UnsafeNamesAreRefused) {
  struct Case { const char* members; const char* key; };
  // Each case names the key the error must quote; a fresh registry per case shows that a refused
  // config has written nothing.
  const Case cases[] = {
      {"\"SoftId\":\"\"", "SoftId"},
      {"\"SoftId\":\"velmora\\\\..\\\\x\"", "SoftId"},
      {"\"SoftId\":\"velmora win\"", "SoftId"},
      {"\"SoftId\":\"v\u00E9lmora\"", "SoftId"},
      {"\"SoftId\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"", "SoftId"},  // 65
      {"\"SoftId\":\"velmora_win\",\"ProgramDirName\":\"..\"", "ProgramDirName"},
      {"\"SoftId\":\"velmora_win\",\"ProgramDirName\":\"D:\\\\Apps\"", "ProgramDirName"},
      {"\"SoftId\":\"velmora_win\",\"ProgramDirName\":\"\\\\\\\\server\\\\share\"", "ProgramDirName"},
      {"\"SoftId\":\"velmora_win\",\"MainProgPath\":\"\\\\..\\\\..\\\\\"", "MainProgPath"},
      {"\"SoftId\":\"velmora_win\",\"MainProg\":\"quorix.exe:hidden\"", "MainProg"},
      {"\"SoftId\":\"velmora_win\",\"ShortcutName\":\"CON\"", "ShortcutName"},
      {"\"SoftId\":\"velmora_win\",\"ServiceExeFileName\":\"svc.exe.\"", "ServiceExeFileName"},
      {"\"SoftId\":\"velmora_win\",\"AfterInstBat2\":\"a/../../b.bat\"", "AfterInstBat2"},
      {"\"SoftId\":\"velmora_win\",\"AfterUninstallBat\":\"nul.bat\"", "AfterUninstallBat"},
      {"\"SoftId\":\"velmora_win\",\"RegDllName3\":\"C:x.dll\"", "RegDllName3"},
  };
  for (const auto& c : cases) {
    fakes::FakeRegistry fresh;
    try {
      TConfigFile(utf8ToWide(std::string("{") + c.members + "}"), true, fresh, folders);
      ADD_FAILURE() << "accepted: " << c.members;
    } catch (const EAppError& e) {
      EXPECT_NE(e.message().find(L"\"" + utf8ToWide(c.key) + L"\""), std::wstring::npos) << wideToUtf8(e.message());
    }
    EXPECT_TRUE(fresh.nodes.empty()) << c.members;
  }
  // What products use: a leading (and trailing) separator, sub-folders, any letters.
  const auto cfg = make("{\"SoftId\":\"Velmora-2.win_x\",\"MainProgPath\":\"\\\\bin\\\\\",\"MainProg\":\"quorix.exe\","
                        "\"ProgramDirName\":\"Vendor\\\\\u770B\u56FE\",\"AfterInstBat1\":\"scripts/setup (1).bat\"}");
  // Sub-folder separators and non-ASCII letters pass through unchanged.
  EXPECT_EQ(cfg.ProgramDirName, L"Vendor\\\u770B\u56FE");
}

TEST(SourceFromFileName, Table) {
  struct Case { const wchar_t* name; const wchar_t* source; const wchar_t* kid; };
  // Outputs start as "old" to show both are always overwritten. The source is the text after the
  // last '_', without the extension (in any case) or a "(n)" or "[n]" suffix; the keyword id is
  // the text between "-k" and the next '_'. A source with a space, '(' or a character out of range
  // becomes "none", while an empty one stays empty.
  const Case cases[] = {
      {L"setup_abc.exe", L"abc", L""},
      {L"setup-k77_abc(2).exe", L"abc", L"77"},
      {L"setup.exe", L"none", L""},
      {L"x_(1).exe", L"", L""},
      {L"x_a b.exe", L"none", L""},
      {L"x_a(b.exe", L"none", L""},
      {L"x_\u6E90.exe", L"none", L""},
      {L"x_abc.EXE", L"abc", L""},
      {L"a_b_c[3].exe", L"c", L""},
      {L"p-k12.exe_src", L"src", L"12.exe"},
      {L"p-kw_x-k9_y.exe", L"y", L"w"},
      {L"setup_abc", L"abc", L""},
  };
  for (const auto& c : cases) {
    std::wstring source = L"old", kid = L"old";
    deriveSourceFromFileName(c.name, source, kid);
    EXPECT_EQ(source, c.source) << c.name;
    EXPECT_EQ(kid, c.kid) << c.name;
  }
}

TEST(SourceFromFileName, SourceTextRange) {
  // The cases probe the range edges: '-', '~' and U+0080 pass, ',' just below '-' and U+0081 just
  // above fail.
  EXPECT_TRUE(isSourceText(L""));
  EXPECT_TRUE(isSourceText(L"-./09AZaz~\u0080"));
  EXPECT_FALSE(isSourceText(L","));
  EXPECT_FALSE(isSourceText(L"\u0081"));
}

TEST(DynamicName, CutBeforeMarker) {
  // The name is the text before "_T3_" plus the marker; an empty prefix, another marker, lowercase
  // "t3" or an empty marker all give empty.
  EXPECT_EQ(getDynamicNameFromAPPName(L"MyViewer_T3_vlm.exe", L"vlm"), L"MyViewer");
  EXPECT_EQ(getDynamicNameFromAPPName(L"_T3_vlm.exe", L"vlm"), L"");
  EXPECT_EQ(getDynamicNameFromAPPName(L"MyViewer_T3_abc.exe", L"vlm"), L"");
  EXPECT_EQ(getDynamicNameFromAPPName(L"MyViewer_t3_vlm.exe", L"vlm"), L"");
  EXPECT_EQ(getDynamicNameFromAPPName(L"MyViewer_T3_vlm.exe", L""), L"");
}

}  // namespace
}  // namespace ws
