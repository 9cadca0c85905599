/*
 * Tests the installer window's start-up on the harness's fakes: command-line parsing, the choice
 * of install or uninstall mode by the running file's exact name, and every check that ends
 * start-up early. Results are read back from the fakes: app.quits holds exit codes, dialogs and
 * boxes hold what was shown, apiPaths and apiRequests hold the reports sent, and logFiles holds
 * the logs written. Tests that loop build a fresh harness per case, so no registry, disk or claim
 * state carries over between cases.
 */
#include <gtest/gtest.h>

#include "InstallerHarness.h"
#include "common/TextHelpers.h"
#include "controller/InstallWorkflow.h"
#include "controller/StartupChecks.h"
#include "webapi/RegistrationAPI.h"

namespace ws::testing {
namespace {

// gtest messages take narrow strings, so wide names are converted to UTF-8 for them.
std::string narrow(const std::wstring& w) { return wideToUtf8(w); }

TEST(CommandLine, Table) {
  struct Case {
    std::vector<std::wstring> args;
    bool silent;
    const wchar_t* base;
    const wchar_t* log;
  };
  const Case cases[] = {
      {{}, false, L"C:\\Local", L""},
      {{L"/s"}, true, L"C:\\Local", L""},
      {{L"/S"}, false, L"C:\\Local", L""},                       // exact comparison
      {{L"x", L"y", L"astart"}, true, L"C:\\Local", L""},
      {{L"dir=D:\\Apps\\"}, false, L"D:\\Apps", L""},
      {{L"/d=E:\\X"}, false, L"E:\\X", L""},
      {{L"dir=D:\\A", L"/d=E:\\B\\\\"}, false, L"E:\\B\\", L""},  // the later one wins, one backslash removed
      {{L"--target-dir=F:\\Z"}, false, L"F:\\Z", L""},            // "contains" dir=
      {{L"/log=D:\\dir=x\\setup.log", L"/s"}, true, L"C:\\Local", L"D:\\dir=x\\setup.log"},
  };
  // Every case parses against base C:\Local, which stays unless a dir= or /d= switch appears. Only
  // the exact "/s", or "astart" as shown, makes a run silent. One trailing backslash is dropped,
  // so "E:\B\\" becomes "E:\B\". A /log value containing dir= still leaves the base alone.
  for (const auto& c : cases) {
    const auto o = parseCommandLine(c.args, L"C:\\Local");
    EXPECT_EQ(o.silent, c.silent);
    EXPECT_EQ(o.baseFolder, c.base);
    EXPECT_EQ(o.logFile, c.log);
  }
  // The first argument is kept as given whatever follows it; AutomaticStart looks there for its
  // token.
  EXPECT_EQ(parseCommandLine({L"tok", L"/s"}, L"").firstArgument, L"tok");
}

class StartupTest : public ::testing::Test {
protected:
  TInstallerHarness h;
};

TEST_F(StartupTest, InstallerModeOffersTheInstallPage) {
  TFrmCommInst& w = h.start({L"dir=D:\\Apps\\"});
  EXPECT_TRUE(w.showMainForm());
  EXPECT_TRUE(w.state().FbInstallMode);
  EXPECT_EQ(w.cnMain->activePage(), w.tbInstall);
  EXPECT_EQ(w.edtPath->text(), L"D:\\Apps\\Velmora");
  EXPECT_TRUE(h.disk.directoryExists(L"D:\\Apps\\Velmora"));
  EXPECT_EQ(w.state().ownDir, L"C:\\Downloads\\");
  // The source is written to the current user's product key at start, before any installation.
  EXPECT_EQ(h.registry.stringValue(HKeyRoot::CurrentUser, L"SOFTWARE\\velmora_win", L"source"), L"abc");
  EXPECT_FALSE(w.tmrAutoInst->enabled());
  EXPECT_EQ(w.height(), kHeightCollapsed);
  EXPECT_EQ(w.caption(), L"Velmora Setup");
  EXPECT_TRUE(w.lblTitle->visible());
  EXPECT_FALSE(w.lblVersion->visible());
  EXPECT_EQ(w.lblVersion->left(), 199 + 324 + 10) << "placed before the title moves beside the logo";
  EXPECT_EQ(w.lblBigTitle->left(), w.imgLogo->left() + w.imgLogo->width() + 60);
  // Every page's tab is hidden, so pages change only through code.
  for (ui::TTabSheet* page : w.cnMain->pages()) EXPECT_FALSE(page->tabVisible());
  // Start-up in installer mode sends exactly one request, the pre-install report. Its query
  // carries the soft id, current version, source, the device code the API object produced, and an
  // empty kid.
  ASSERT_EQ(h.apiPaths(), std::vector<std::wstring>{api::kPathPreInstall});
  const std::wstring device = w.serviceObjects().api->deviceCode();
  EXPECT_EQ(h.apiRequests()[0], std::wstring(api::kPathPreInstall) +
                                    L"?soft_id=velmora_win&curr_ver=2.0.1.4&source=abc&device_code=" + device + L"&kid=");
  EXPECT_TRUE(h.app.quits.empty());
  // The log goes to the temp folder under a name built from the soft id.
  EXPECT_TRUE(h.logFiles.files.count(L"C:\\Users\\tester\\AppData\\Local\\Temp\\velmora_win_install.log"));
}

TEST_F(StartupTest, ModeByExactFileName) {
  // Only the exact lower-case "unin.exe" selects uninstall mode. The upper-case name and a "(1)"
  // copy both run as installers.
  for (const auto& [name, installMode] : std::vector<std::pair<std::wstring, bool>>{
           {L"unin.exe", false}, {L"UNIN.EXE", true}, {L"unin (1).exe", true}}) {
    TInstallerHarness run;
    run.folders.exePath = L"D:\\Apps\\Velmora\\" + name;
    TFrmCommInst& w = run.start();
    EXPECT_EQ(w.state().FbInstallMode, installMode) << narrow(name);
    EXPECT_EQ(w.cnMain->activePage(), installMode ? w.tbInstall : w.tbUninstall);
    EXPECT_EQ(w.edtPath->text().empty(), !installMode);
    // Installer mode creates the default product folder at start. Uninstall mode creates nothing
    // and sends no report.
    EXPECT_EQ(run.disk.directoryExists(kInstallDir), installMode);
    EXPECT_EQ(run.apiPaths().size(), installMode ? 1u : 0u);  // the pre-install report
    EXPECT_TRUE(w.serviceObjects().api) << "the service objects exist in both modes";
  }
}

TEST_F(StartupTest, MissingConfigurationEndsStartUp) {
  for (const bool silent : {false, true}) {
    TInstallerHarness run;
    // An empty CONFIGFILE resource ends start-up with kConfigUnreadable. The explanatory dialog
    // appears only without /s.
    run.resources.addText(L"CONFIGFILE", L"FILE", "");
    TFrmCommInst& w = run.start(silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    EXPECT_FALSE(w.showMainForm());
    EXPECT_EQ(run.app.quits, std::vector<int>{exitcode::kConfigUnreadable});
    EXPECT_EQ(run.dialogs.size(), silent ? 0u : 1u);
    if (!silent) {
      EXPECT_EQ(run.dialogs[0].message, kMsgConfigDataEmpty);
    }
    EXPECT_TRUE(run.registry.nodes.empty()) << "nothing is recorded";
    EXPECT_FALSE(w.serviceObjects().api);
    // With no configuration there is no soft id, so the log is named after the running file
    // instead.
    EXPECT_TRUE(run.logFiles.files.count(L"C:\\Users\\tester\\AppData\\Local\\Temp\\Velmora_setup_abc.exe_install.log"));
  }
}

TEST_F(StartupTest, ConfigurationThatIsNotAnObjectEndsStartUp) {
  // JSON that parses but is an array is rejected like missing data. The box carries the initial
  // caption because no configured title was read.
  h.setConfig("[1]");
  TFrmCommInst& w = h.start();
  EXPECT_FALSE(w.showMainForm());
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kConfigUnreadable});
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  EXPECT_EQ(h.boxes.shown[0].caption, maintext::kInitialCaption) << "the application's title at that point";
  EXPECT_TRUE(h.apiRequests().empty());
}

// A configuration whose names would lead out of their folders ends start-up
// before anything is recorded, in both modes, and says why in the log.
TEST_F(StartupTest, UnsafeConfigurationNamesEndStartUp) {
  for (const bool installer : {true, false}) {
    TInstallerHarness run;
    // After JSON unescaping MainProg is ..\..\Windows\notepad.exe, a path that climbs out of the
    // install folder.
    run.setConfig(configJson("\"MainProg\":\"..\\\\..\\\\Windows\\\\notepad.exe\""));
    if (!installer) run.folders.exePath = std::wstring(kInstallDir) + L"\\unin.exe";
    TFrmCommInst& w = run.start({L"/s"});
    EXPECT_FALSE(w.showMainForm());
    EXPECT_EQ(run.app.quits, std::vector<int>{exitcode::kConfigUnreadable});
    EXPECT_TRUE(run.registry.nodes.empty()) << "nothing is recorded";
    EXPECT_TRUE(run.apiRequests().empty());
    bool logged = false;
    // The log line names the offending member, which is how a silent run reports why it ended.
    for (const auto& line : run.logLines()) logged = logged || line.find(L"\"MainProg\" must") != std::wstring::npos;
    EXPECT_TRUE(logged);
  }
}

// A second setup.exe or unin.exe of a product while one runs: with a window
// it shows the running one's and ends with 0; silent, it ends at once with
// its own exit code. Either way it leaves the running one's log alone.
TEST_F(StartupTest, AnotherRunOfTheProduct) {
  for (const bool uninstaller : {false, true}) {
    for (const bool silent : {false, true}) {
      SCOPED_TRACE(std::string(uninstaller ? "unin.exe" : "setup.exe") + (silent ? " /s" : ""));
      TInstallerHarness run;
      if (uninstaller) run.folders.exePath = std::wstring(kInstallDir) + L"\\unin.exe";
      // An existing claim on the soft id plays the part of a run that is still going.
      run.app.claimed->insert(L"velmora_win");  // the run that is going
      TFrmCommInst& w = run.start(silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
      EXPECT_FALSE(w.showMainForm());
      // With a window the second run brings the running one's window, found by title, to the front
      // and ends with success. A silent run only ends, with kAlreadyRunning.
      EXPECT_EQ(run.app.quits, std::vector<int>{silent ? exitcode::kAlreadyRunning : exitcode::kSuccess});
      EXPECT_EQ(run.app.broughtToFront, silent ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"Velmora Setup"});
      EXPECT_TRUE(run.apiRequests().empty());
      EXPECT_FALSE(run.logFiles.files.count(L"C:\\Users\\tester\\AppData\\Local\\Temp\\velmora_win_install.log"));
      EXPECT_FALSE(run.logFiles.files.count(L"C:\\Users\\tester\\AppData\\Local\\Temp\\velmora_win_uninstall.log"));
      // The refused run writes only to its own _busy log, so the running one's install and
      // uninstall logs stay untouched.
      const auto own = run.logFiles.files.find(L"C:\\Users\\tester\\AppData\\Local\\Temp\\velmora_win_busy.log");
      ASSERT_NE(own, run.logFiles.files.end());
      EXPECT_NE(own->second.find("another installation or uninstallation of velmora_win is running"), std::string::npos);
    }
  }
  // Once the other run has ended, the product is free again.
  TInstallerHarness run;
  run.start();
  // A run that gets through start-up holds the claim on the soft id for as long as its window
  // lives.
  EXPECT_TRUE(run.window->showMainForm());
  EXPECT_TRUE(run.app.claimed->count(L"velmora_win"));
  run.window.reset();
  EXPECT_FALSE(run.app.claimed->count(L"velmora_win")) << "released with the run";
}

TEST_F(StartupTest, WindowsVersionCheck) {
  struct Case { unsigned major; bool xpSupported; bool accepted; };
  // Major version 5 is refused unless XPSupported is set; 6 and 10 pass whatever the configuration
  // says.
  for (const Case c : {Case{5, false, false}, Case{5, true, true}, Case{6, false, true}, Case{10, false, true}}) {
    TInstallerHarness run;
    run.processes.major = c.major;
    run.setConfig(configJson(c.xpSupported ? "\"XPSupported\":true" : ""));
    TFrmCommInst& w = run.start();
    EXPECT_EQ(w.showMainForm(), c.accepted) << c.major;
    if (c.accepted) continue;
    EXPECT_EQ(run.dialogs.at(0).message, kMsgWindowsTooOld);
    EXPECT_EQ(run.app.quits, std::vector<int>{exitcode::kWindowsVersion});
    EXPECT_TRUE(run.apiRequests().empty()) << "no pre-install report";
  }
}

TEST_F(StartupTest, ExistingInstallation) {
  struct Case { int answer; bool silent; bool asked; bool opened; };
  // Answer 1 opens the installed program and quits with success. Answer 2 goes on to the install
  // page and its report. A silent run never asks and goes on.
  for (const Case c : {Case{1, false, true, true}, Case{2, false, true, false}, Case{1, true, false, false}}) {
    TInstallerHarness run;
    run.registry.setString(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), L"DisplayIcon",
                           L"\"D:\\Velmora\\quorix.exe\"");
    run.dialogAnswers = {c.answer};
    TFrmCommInst& w = run.start(c.silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    EXPECT_EQ(run.dialogs.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(run.dialogs[0].message, kMsgAlreadyInstalled);
    }
    EXPECT_EQ(w.showMainForm(), !c.opened);
    if (c.opened) {
      ASSERT_EQ(run.shell.executes.size(), 1u);
      // The quotes around DisplayIcon's value are removed before the file is executed.
      EXPECT_EQ(run.shell.executes[0].file, L"D:\\Velmora\\quorix.exe");
      EXPECT_EQ(run.shell.executes[0].show, kSwShowNormal);
      EXPECT_EQ(run.app.quits, std::vector<int>{exitcode::kSuccess});
      EXPECT_TRUE(run.apiRequests().empty());
    } else {
      EXPECT_TRUE(run.app.quits.empty());
      EXPECT_EQ(run.apiPaths(), std::vector<std::wstring>{api::kPathPreInstall});
    }
  }
}

TEST_F(StartupTest, AutomaticStart) {
  struct Case { const char* autoStart; const wchar_t* exe; std::vector<std::wstring> args; bool expected; };
  // AutoStartInstall true enables the timer for setup_abc.exe but not for setup.exe, whose source
  // is "none". The token enables it only as the first argument. /s enables it even with an empty
  // setting.
  const Case cases[] = {
      {"true", L"setup_abc.exe", {}, true},
      {"true", L"setup.exe", {}, false},               // source "none"
      {"true", L"setup.exe", {kAutoInstallToken}, true},  // the token wins
      {"\"\"", L"setup_abc.exe", {kAutoInstallToken}, true},
      {"\"\"", L"setup_abc.exe", {L"x", kAutoInstallToken}, false},  // only as first argument
      {"\"\"", L"setup.exe", {L"/s"}, true},
  };
  for (const auto& c : cases) {
    TInstallerHarness run;
    run.setConfig(configJson(std::string("\"AutoStartInstall\":") + c.autoStart));
    // Every file sits at C:\, so only its name varies between cases.
    run.folders.exePath = std::wstring(L"C:\\") + c.exe;
    EXPECT_EQ(run.start(c.args).tmrAutoInst->enabled(), c.expected) << c.autoStart << " " << narrow(c.exe);
  }
}

TEST_F(StartupTest, DisplayNameFromFileName) {
  h.setConfig(configJson("\"SoftId\":\"named_win\""));
  // In this name the display name "Cool Viewer" is the text before the first underscore. It
  // replaces the title, the shortcut name and the hidden big title, and takes the big title's
  // place.
  h.folders.exePath = L"C:\\Cool Viewer_T9_vlm_abc.exe";
  TFrmCommInst& w = h.start();
  EXPECT_EQ(w.lblNameFromExe->caption(), L"Cool Viewer");
  EXPECT_EQ(w.lblTitle->caption(), L"Cool Viewer");
  EXPECT_EQ(w.config()->ShortcutName, L"Cool Viewer");
  EXPECT_FALSE(w.lblBigTitle->visible());
  EXPECT_EQ(w.lblNameFromExe->top(), w.lblBigTitle->top());

  TInstallerHarness plain;
  // The default file name yields no display name, so the configured Velmora texts stay.
  TFrmCommInst& p = plain.start();
  EXPECT_EQ(p.lblNameFromExe->caption(), L"");
  EXPECT_TRUE(p.lblBigTitle->visible());
  EXPECT_EQ(p.lblBigTitle->caption(), L"Velmora");
  EXPECT_EQ(p.config()->ShortcutName, L"Velmora");
}

TEST_F(StartupTest, RunningMainProgramIsStoppedInBothModes) {
  for (const wchar_t* exe : {L"C:\\Downloads\\setup_abc.exe", L"D:\\Velmora\\unin.exe"}) {
    TInstallerHarness run;
    run.folders.exePath = exe;
    // A running QUORIX.EXE is stopped at start whether the file runs as installer or as
    // uninstaller.
    const auto pid = run.processes.addProcess(L"QUORIX.EXE");
    run.start();
    EXPECT_FALSE(run.processes.process(pid)->running) << narrow(exe);
  }
}

TEST_F(StartupTest, CustomOptionsToggle) {
  TFrmCommInst& w = h.start();
  // Attaching a fake host lets the form's selection calls be recorded.
  h.windows.hostOf(w);
  // A left click on the down arrow expands the custom options; the up arrow collapses them again.
  w.imgDown->onMouseDown(w.imgDown, ui::TMouseButton::Left, 0, 1, 1);
  EXPECT_EQ(w.height(), kHeightExpanded);
  EXPECT_FALSE(w.imgDown->visible());
  EXPECT_TRUE(w.imgUp->visible());
  auto* host = dynamic_cast<fakes::FakeFormHost*>(w.host());
  EXPECT_EQ(host->selections, (std::vector<std::pair<int, int>>{{-1, -1}}));
  w.imgUp->onMouseDown(w.imgUp, ui::TMouseButton::Left, 0, 1, 1);
  EXPECT_EQ(w.height(), kHeightCollapsed);
  EXPECT_TRUE(w.imgDown->visible());
}

TEST_F(StartupTest, ChangeInstallFolder) {
  TFrmCommInst& w = h.start();
  struct Case { std::optional<std::wstring> chosen; const wchar_t* expected; };
  // The cases share one window in order. A root choice adds no second backslash, a folder choice
  // gets Velmora appended, and a cancel keeps the previous path.
  for (const Case& c : {Case{L"E:\\", L"E:\\Velmora"}, Case{L"E:\\Tools", L"E:\\Tools\\Velmora"},
                        Case{std::nullopt, L"E:\\Tools\\Velmora"}}) {
    h.folderBrowser.answer = c.chosen;
    w.btnChangeInstall->click();
    EXPECT_EQ(w.edtPath->text(), c.expected);
  }
  EXPECT_EQ(h.folderBrowser.titles.back(), installtext::kTitleChooseFolder);
  // Unlike the folder set at start-up, a chosen folder is not created when it is picked.
  EXPECT_FALSE(h.disk.directoryExists(L"E:\\Tools\\Velmora")) << "not created when chosen";
}

}  // namespace
}  // namespace ws::testing
