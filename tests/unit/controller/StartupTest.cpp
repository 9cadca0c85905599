#include <gtest/gtest.h>

#include "common/AES.h"
#include "common/AppError.h"
#include "controller/Startup.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeResources.h"
#include "fakes/FakeSystemFolders.h"

namespace ws {
namespace {

TEST(CommandLine, Table) {
  struct Case {
    std::vector<std::wstring> args;
    bool silent;
    const wchar_t* base;
  };
  const Case cases[] = {
      {{}, false, L"C:\\Local"},
      {{L"/s"}, true, L"C:\\Local"},
      {{L"/S"}, false, L"C:\\Local"},                       // exact comparison
      {{L"x", L"y", L"astart"}, true, L"C:\\Local"},
      {{L"dir=D:\\Apps\\"}, false, L"D:\\Apps"},
      {{L"/d=E:\\X"}, false, L"E:\\X"},
      {{L"dir=D:\\A", L"/d=E:\\B\\\\"}, false, L"E:\\B\\"},  // the later one wins, one backslash removed
      {{L"--target-dir=F:\\Z"}, false, L"F:\\Z"},            // "contains" dir=
  };
  for (const auto& c : cases) {
    const auto o = parseCommandLine(c.args, L"C:\\Local");
    EXPECT_EQ(o.silent, c.silent);
    EXPECT_EQ(o.baseFolder, c.base);
  }
  EXPECT_EQ(parseCommandLine({L"tok", L"/s"}, L"").firstArgument, L"tok");
}

class StartupTest : public ::testing::Test {
protected:
  StartupTest() {
    build.autoInstallTokenHex = encipherConstant(L"tok-123", kConstantKey);
    build.displayNameIdHex[0] = encipherConstant(L"velmora_win", kConstantKey);
    build.displayNameIdHex[1] = encipherConstant(L"other_a", kConstantKey);
    build.displayNameIdHex[2] = encipherConstant(L"other_b", kConstantKey);
    build.displayNameKeywordHex[0] = encipherConstant(L"vlm", kConstantKey);
    build.displayNameKeywordHex[1] = encipherConstant(L"oth", kConstantKey);
    setConfig("{\"SoftId\":\"velmora_win\",\"XPSupported\":false,\"ProgramDirName\":\"Velmora\","
              "\"ShortcutName\":\"Velmora\"}");
  }
  void setConfig(const std::string& json) { res.addText(L"CONFIGFILE", L"FILE", json); }
  TStartup run(std::vector<std::wstring> args = {}) { return runStartup(args, platform, build); }

  fakes::FakeRegistry reg;
  fakes::FakeResources res;
  fakes::FakeSystemFolders folders;
  fakes::FakeFileSystem files;
  TPlatformServices platform{reg, res, folders, files};
  TBuildData build;
};

TEST_F(StartupTest, InstallerMode) {
  folders.exePath = L"C:\\Downloads\\setup_abc.exe";
  const auto s = run({L"dir=D:\\Apps\\"});
  EXPECT_TRUE(s.installMode);
  EXPECT_EQ(s.installDir, L"D:\\Apps\\Velmora");
  EXPECT_TRUE(files.directoryExists(L"D:\\Apps\\Velmora"));
  EXPECT_EQ(s.ownDir, L"C:\\Downloads\\");
  EXPECT_EQ(reg.stringValue(HKeyRoot::CurrentUser, L"SOFTWARE\\velmora_win", L"source"), L"abc");
  EXPECT_FALSE(s.autoInstall);
  ASSERT_TRUE(s.softInfo);
}

TEST_F(StartupTest, ModeByExactFileName) {
  for (const auto& [name, installMode] : std::vector<std::pair<std::wstring, bool>>{
           {L"unin.exe", false}, {L"UNIN.EXE", true}, {L"unin (1).exe", true}}) {
    folders.exePath = L"D:\\Apps\\Velmora\\" + name;
    const auto s = run();
    EXPECT_EQ(s.installMode, installMode) << std::string(name.begin(), name.end());
    EXPECT_EQ(s.installDir.empty(), !installMode);
    EXPECT_EQ(files.directoryExists(L"C:\\Users\\tester\\AppData\\Local\\Velmora"), installMode);
  }
}

TEST_F(StartupTest, MissingOrEmptyConfiguration) {
  fakes::FakeResources none;
  TPlatformServices noConfig{reg, none, folders, files};
  EXPECT_TRUE(runStartup({}, noConfig, build).configMissing);
  res.addText(L"CONFIGFILE", L"FILE", "");
  const auto s = run();
  EXPECT_TRUE(s.configMissing);
  EXPECT_FALSE(s.config);
  EXPECT_TRUE(reg.nodes.empty());  // nothing recorded
}

TEST_F(StartupTest, BadConfigurationRaises) {
  res.addText(L"CONFIGFILE", L"FILE", "[1]");
  EXPECT_THROW(run(), EAppError);
}

TEST_F(StartupTest, AutomaticStart) {
  struct Case { const char* autoStart; const wchar_t* exe; std::vector<std::wstring> args; bool expected; };
  const Case cases[] = {
      {"true", L"setup_abc.exe", {}, true},
      {"true", L"setup.exe", {}, false},               // source "none"
      {"true", L"setup.exe", {L"tok-123"}, true},      // the token wins
      {"\"\"", L"setup_abc.exe", {L"tok-123"}, true},
      {"\"\"", L"setup_abc.exe", {L"x", L"tok-123"}, false},  // only as first argument
      {"\"\"", L"setup.exe", {L"/s"}, true},
  };
  for (const auto& c : cases) {
    setConfig(std::string("{\"SoftId\":\"velmora_win\",\"XPSupported\":false,\"AutoStartInstall\":") + c.autoStart + "}");
    folders.exePath = std::wstring(L"C:\\") + c.exe;
    EXPECT_EQ(run(c.args).autoInstall, c.expected) << c.autoStart << " " << std::string(c.exe, c.exe + wcslen(c.exe));
  }
}

TEST_F(StartupTest, DisplayNameFromFileName) {
  folders.exePath = L"C:\\Cool Viewer_T9_vlm_abc.exe";
  const auto s = run();
  EXPECT_EQ(s.nameFromExe, L"Cool Viewer");
  EXPECT_EQ(s.config->ShortcutName, L"Cool Viewer");

  folders.exePath = L"C:\\setup_abc.exe";
  const auto plain = run();
  EXPECT_EQ(plain.nameFromExe, L"");
  EXPECT_EQ(plain.config->ShortcutName, L"Velmora");
}

}  // namespace
}  // namespace ws
