/*
 * Drives the uninstaller end to end through TInstallerHarness, whose fakes stand in for disk,
 * registry, services, processes, shell, dialogs and web API. Most tests follow the same path:
 * install the served sample package, restart as the uninstaller, start removal by clicking the
 * uninstall button or, with /s, by firing the auto-install timer, then check what is left. The
 * checks cover the order of logged steps, the one uninstall report, undoing startup and services,
 * which folders are emptied or kept, the install record that separates own from shared folders,
 * the after-uninstall script, exit codes, and the uninstall entry's details. Tests that need
 * another configuration build a fresh harness for each case instead of using the fixture's.
 */
#include <gtest/gtest.h>

#include "InstallerHarness.h"
#include "common/TextHelpers.h"
#include "controller/InstallRecord.h"
#include "controller/InstallSteps.h"
#include "controller/UninstallWorkflow.h"
#include "system/RegistryRecords.h"
#include "webapi/RegistrationAPI.h"

namespace ws::testing {
namespace {

// Default install folder; every test that does not choose its own folder expects the package's
// files below it.
const std::wstring kDir = kInstallDir;
// Start Menu programs folder of the harness user's profile, where the product link and the
// uninstall link are created.
const std::wstring kPrograms = L"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora";

// Collects each log line containing prefix, cut so that it starts at the prefix. Lines without it
// are dropped, so an empty result means nothing was logged with that text.
std::vector<std::wstring> lineContaining(const TInstallerHarness& h, const std::wstring& prefix) {
  std::vector<std::wstring> out;
  for (const auto& l : h.logLines())
    if (l.find(prefix) != std::wstring::npos) out.push_back(l.substr(l.find(prefix)));
  return out;
}

// Fixture for tests that need no special configuration; tests with cases build their own harness
// per case so that no state carries over.
class UninstallTest : public ::testing::Test {
protected:
  // Serving the sample package first lets installThenStartUninstaller install something before
  // restarting as the uninstaller.
  UninstallTest() { h.serveDownload(samplePackage()); }
  TInstallerHarness h;
};

TEST_F(UninstallTest, RemovesWhatTheInstallationMade) {
  TFrmCommInst& w = h.installThenStartUninstaller();
  // False here means the window came up in uninstall mode. The assert stops the test, because the
  // button clicks below only make sense on the uninstall page.
  ASSERT_FALSE(w.state().FbInstallMode);
  EXPECT_EQ(w.cnMain->activePage(), w.tbUninstall);
  // Added after the uninstaller started, so the check below shows that running processes are
  // looked up when removal runs, not only at startup.
  const auto product = h.processes.addProcess(L"quorix.exe");  // started after the uninstaller
  // Only requests made after this point count, so the install's own requests are ignored.
  const std::size_t before = h.apiRequests().size();
  w.btnUninstall->click();

  EXPECT_EQ(w.cnMain->activePage(), w.tbUninFinish);
  EXPECT_EQ(w.pbUninstall->position(), 100);
  EXPECT_TRUE(w.imgbtnClose->enabled());
  EXPECT_FALSE(h.processes.process(product)->running);
  EXPECT_FALSE(h.registry.keyExists(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win")));
  EXPECT_FALSE(h.disk.exists(L"C:\\Users\\tester\\Desktop\\Velmora.lnk"));
  EXPECT_FALSE(h.disk.exists(kPrograms + L"\\Velmora.lnk"));
  // Unlike the other links, the uninstall link and its folder survive the removal.
  EXPECT_TRUE(h.disk.exists(kPrograms + L"\\" + kUninstallShortcutName + L".lnk")) << "kept, with its folder";
  // The uninstaller cannot delete the file it is running from, so that file is all that may remain
  // below the install folder.
  EXPECT_EQ(h.disk.below(kDir), std::vector<std::wstring>{kDir + L"\\unin.exe"}) << "only the running uninstaller";
  const auto requests = h.apiRequests();
  // Exactly one request, the uninstall report, carrying the soft id and the installed version.
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_TRUE(requests.back().starts_with(L"/api/report/uninstall?soft_id=velmora_win&curr_ver=3.1.0&source="));
  // The steps in their order.
  std::vector<std::wstring> steps;
  // "uninstall: " is 11 characters long, so substr(11, …) takes the word after it, up to the next
  // space. For example, "uninstall: running …" yields "running". The data-folder step logs its
  // path, which is why a path appears among the expected words.
  for (const auto& l : lineContaining(h, L"uninstall: ")) steps.push_back(l.substr(11, l.find(L' ', 11) - 11));
  EXPECT_EQ(steps, (std::vector<std::wstring>{L"started", L"entry", L"running", L"shortcuts", L"C:\\Users\\tester\\AppData\\Local\\Velmora",
                                               L"finished"}));
  // Closing reports nothing.
  w.imgbtnClose->click();
  // Closing after the finish page leaves the count at before + 1.
  EXPECT_EQ(h.apiRequests().size(), before + 1);
  // Exactly one quit, with the success code.
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
}

TEST_F(UninstallTest, SecondRunSendsNoReport) {
  TFrmCommInst& w = h.installThenStartUninstaller();
  w.btnUninstall->click();
  // Counted after the first removal, so this number already includes its report.
  const std::size_t before = h.apiRequests().size();
  // A main program file put back, so the second run has something to delete and its steps can be
  // observed.
  h.disk.addFile(kDir + L"\\quorix.exe", "x");
  // Restarting after a complete removal: the uninstall entry holding the version is gone, so no
  // report can be built.
  h.start();
  h.window->btnUninstall->click();
  EXPECT_EQ(h.apiRequests().size(), before) << "no version: no report";
  EXPECT_FALSE(h.disk.exists(kDir + L"\\quorix.exe")) << "the other steps ran";
}

// Each case gives the extra configuration fields, whether the run is quiet (/s), and whether the
// missing-service-name message box is expected.
TEST_F(UninstallTest, StartWithWindowsUndone) {
  struct Case { const char* extra; bool silent; bool message; };
  // Case 1 only writes the Run value. Case 2 also installs a service. Cases 3 and 4 have an empty
  // service name: the interactive run shows kMsgServiceNameMissing, while the quiet run shows no
  // box.
  const Case cases[] = {
      {"\"RunAtStartup\":true", false, false},
      {"\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"VSvc\",\"ServiceExeFileName\":\"quorix.exe\"",
       false, false},
      {"\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"\"", false, true},
      {"\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"\"", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + (c.silent ? " silent" : ""));
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    run.setConfig(configJson(c.extra));
    run.installThenStartUninstaller(c.silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    // Boxes shown during the install are cleared, so only the ones shown by the uninstall are
    // compared.
    run.boxes.shown.clear();
    // In quiet mode the timer starts the removal, since no button is clicked.
    if (c.silent) run.fireAutoInstallTimer();
    else run.window->btnUninstall->click();
    // An empty string here means the Run value is gone.
    EXPECT_EQ(run.registry.stringValue(HKeyRoot::CurrentUser, kRunKey, L"velmora_win"), L"");
    EXPECT_EQ(run.services.find(L"VSvc"), nullptr);
    EXPECT_EQ(run.boxes.texts(), c.message ? std::vector<std::wstring>{kMsgServiceNameMissing} : std::vector<std::wstring>{});
  }
}

TEST_F(UninstallTest, ServiceStoppedBeforeItIsRemoved) {
  h.setConfig(configJson("\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"VSvc\""));
  TFrmCommInst& w = h.installThenStartUninstaller();
  ASSERT_NE(h.services.find(L"VSvc"), nullptr);
  // The service reports a pending state for three queries before it stops, so the uninstaller has
  // to keep querying until it sees the stop.
  h.services.find(L"VSvc")->pendingQueries = 3;
  w.btnUninstall->click();
  EXPECT_EQ(h.services.find(L"VSvc"), nullptr);
  // find no longer returns the removed service, but the map entry under the upper-cased name still
  // holds its last state, Stopped, which shows it was stopped before removal.
  EXPECT_EQ(h.services.services.at(L"VSVC").state, TServiceState::Stopped);
}

// Files at the top of the install folder always go, and dot-files and dot-folders always stay.
// Sub-folders go for most soft ids. They stay for printer_win unless soft.conf is present.
// "Printer_win" counts as an ordinary id, so the id comparison depends on case.
TEST_F(UninstallTest, InstallDirectoryRule) {
  struct Case { const char* softId; bool softConf; bool subfoldersGo; };
  for (const Case c : {Case{"velmora_win", false, true}, Case{"printer_win", false, false},
                       Case{"printer_win", true, true}, Case{"Printer_win", false, true}}) {
    SCOPED_TRACE(std::string(c.softId) + (c.softConf ? " with soft.conf" : ""));
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    run.setConfig(configJson(std::string("\"SoftId\":\"") + c.softId + "\""));
    const std::wstring dir = kDir;
    TFrmCommInst& w = run.installThenStartUninstaller();
    // soft.conf is added after the install and before the click, so only its presence at uninstall
    // time counts.
    if (c.softConf) run.disk.addFile(dir + L"\\soft.conf", "");
    run.disk.addFile(dir + L"\\.keep", "dot files stay");
    run.disk.addFile(dir + L"\\.git\\config", "");
    w.btnUninstall->click();
    EXPECT_FALSE(run.disk.exists(dir + L"\\quorix.exe"));
    // data\readme.txt exists exactly when sub-folders are kept.
    EXPECT_EQ(run.disk.exists(dir + L"\\data\\readme.txt"), !c.subfoldersGo);
    EXPECT_TRUE(run.disk.exists(dir + L"\\.keep"));
    EXPECT_TRUE(run.disk.exists(dir + L"\\.git\\config"));
  }
}

TEST_F(UninstallTest, DataFolderEmptiedButKept) {
  // In C++ source, "\\\\" becomes "\\" in the JSON, which becomes one backslash in the value;
  // %appdata% expands to the roaming folder.
  h.setConfig(configJson("\"ConfigPathForUinstall\":\"%appdata%\\\\velmora_win\""));
  TFrmCommInst& w = h.installThenStartUninstaller();
  const std::wstring data = L"C:\\Users\\tester\\AppData\\Roaming\\velmora_win";
  h.disk.addFile(data + L"\\settings.ini", "a");
  h.disk.addFile(data + L"\\cache\\x.bin", "b");
  w.btnUninstall->click();
  // The data folder's contents are deleted, but the folder itself stays.
  EXPECT_TRUE(h.disk.directoryExists(data));
  EXPECT_TRUE(h.disk.below(data).empty());
}

TEST_F(UninstallTest, SystemAndUserFoldersAreNeverEmptied) {
  struct Case { const char* dataFolder; const wchar_t* survivor; };
  // All three paths resolve to a user or system root: %appdata% itself, a path climbing from local
  // app data to ROAMING (with different case and a trailing separator), and the C: drive root. The
  // guard has to compare resolved paths to refuse each one.
  const Case cases[] = {
      {"%appdata%", L"C:\\Users\\tester\\AppData\\Roaming\\other\\keep.txt"},
      {"%localappdata%\\\\..\\\\ROAMING\\\\", L"C:\\Users\\tester\\AppData\\Roaming\\other\\keep.txt"},
      {"C:\\\\", L"C:\\keep.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataFolder);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    run.setConfig(configJson(std::string("\"ConfigPathForUinstall\":\"") + c.dataFolder + "\""));
    run.installThenStartUninstaller();
    run.disk.addFile(c.survivor, "not ours");
    run.window->btnUninstall->click();
    EXPECT_EQ(run.disk.content(c.survivor), "not ours");
    bool logged = false;
    // The refusal is logged with ": not emptied", and the remaining steps still run.
    for (const auto& l : run.logLines()) logged = logged || l.find(L": not emptied") != std::wstring::npos;
    EXPECT_TRUE(logged);
    EXPECT_FALSE(run.disk.exists(kDir + L"\\quorix.exe")) << "the other steps ran";
  }
}

TEST_F(UninstallTest, InstallDirectoryTypedAsADriveRootIsNotEmptied) {
  // An uninstaller lying at the root of D: (an install path typed as "D:\").
  h.start();
  h.disk.addFile(L"D:\\unin.exe", "MZ setup");
  h.disk.addFile(L"D:\\photos\\holiday.jpg", "precious");
  h.folders.exePath = L"D:\\unin.exe";
  h.start();
  h.window->btnUninstall->click();
  EXPECT_EQ(h.disk.content(L"D:\\photos\\holiday.jpg"), "precious");
}

TEST_F(UninstallTest, SharedFolderKeepsForeignFiles) {
  const std::wstring tools = L"D:\\Tools";
  h.disk.addFile(tools + L"\\other.exe", "someone else's");
  h.disk.addFile(tools + L"\\data\\mine.txt", "theirs");
  // 50 << 30 bytes is 50 GiB, enough for the free-space check on D: to pass.
  h.disk.freeBytes[L"D:"] = 50ull << 30;
  h.start({L"dir=D:\\"});
  h.window->edtPath->setText(tools);
  h.clickInstall();
  ASSERT_TRUE(h.disk.exists(tools + L"\\quorix.exe"));
  const auto record = readInstallRecord(h.disk, tools);
  ASSERT_TRUE(record);
  // The folder already held other files, so the record marks it Shared.
  EXPECT_EQ(record->use, TFolderUse::Shared);

  h.folders.exePath = tools + L"\\unin.exe";
  // Locking the resolved, upper-cased path of the uninstaller makes it undeletable, as the running
  // executable is.
  h.disk.locked.insert(upperCase(h.disk.resolve(h.folders.exePath)));
  h.start();
  h.window->btnUninstall->click();
  EXPECT_EQ(h.disk.content(tools + L"\\other.exe"), "someone else's");
  EXPECT_EQ(h.disk.content(tools + L"\\data\\mine.txt"), "theirs");
  EXPECT_FALSE(h.disk.exists(tools + L"\\quorix.exe"));
  EXPECT_FALSE(h.disk.exists(tools + L"\\data\\readme.txt"));
  // plugins was created by the install, so it is removed once it is empty. data already existed
  // and holds a foreign file, so it stays.
  EXPECT_FALSE(h.disk.exists(tools + L"\\plugins")) << "a folder the installation made goes when empty";
  EXPECT_TRUE(h.disk.exists(tools + L"\\data")) << "a folder that was there stays";
  // The record file itself is removed along with the recorded entries.
  EXPECT_FALSE(h.disk.exists(tools + L"\\unin.dat"));
}

TEST_F(UninstallTest, OwnFolderIsRecordedAsOwn) {
  h.start();
  h.clickInstall();
  const auto record = readInstallRecord(h.disk, kDir);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->use, TFolderUse::Own);
  // File and folder entries are stored relative to the install folder.
  EXPECT_TRUE(record->files.count(L"quorix.exe") && record->files.count(L"unin.exe") &&
              record->files.count(L"data\\readme.txt"));
  EXPECT_TRUE(record->folders.count(L"plugins"));
  // Installed again over itself, the folder is still the product's own.
  h.start();
  h.clickInstall();
  EXPECT_EQ(readInstallRecord(h.disk, kDir)->use, TFolderUse::Own);
}

TEST_F(UninstallTest, RecordedPathsNeverLeaveTheFolder) {
  const std::wstring dir = L"D:\\Tools";
  h.disk.addFile(L"D:\\secret.txt", "keep");
  h.disk.addFile(L"C:\\Windows\\system32\\kernel32.dll", "keep");
  h.disk.addDirectoryLink(dir + L"\\linked", L"C:\\Windows\\system32");
  TInstallRecord record;
  record.use = TFolderUse::Shared;
  // Each entry tries to reach outside dir: a parent-relative path, a drive-absolute path, a
  // root-relative path, a path through a directory link into system32, and a name containing a
  // colon. None may be deleted.
  record.files = {L"..\\secret.txt", L"D:\\secret.txt", L"\\secret.txt", L"linked\\kernel32.dll", L"a:b"};
  const auto removed = deleteRecordedEntries(h.disk, dir, record);
  EXPECT_EQ(removed.deleted, 0);
  EXPECT_TRUE(h.disk.exists(L"D:\\secret.txt"));
  EXPECT_TRUE(h.disk.exists(L"C:\\Windows\\system32\\kernel32.dll"));
}

TEST_F(UninstallTest, FarewellPageAndSelfDeletion) {
  // Both [version] and [VERSION] are replaced, so the placeholder is matched without regard to
  // case.
  h.setConfig(configJson("\"OpenWebsiteAfterUninstall\":\"http://www.test/bye?v=[version]&w=[VERSION]\""));
  TFrmCommInst& w = h.installThenStartUninstaller();
  w.btnUninstall->click();
  w.btnUninExit->click();
  ASSERT_FALSE(h.shell.executes.empty());
  EXPECT_EQ(h.shell.executes.back().file, L"http://www.test/bye?v=2.0.1.4&w=2.0.1.4") << "the configured version";
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
  ASSERT_FALSE(h.processes.launches.empty());
  // Self-deletion is a batch file run by cmd.exe with /d, launched as the uninstaller quits.
  const std::wstring script = h.processes.launches.back().start.commandLine;
  EXPECT_TRUE(script.starts_with(L"\"C:\\Windows\\System32\\cmd.exe\" /d") && script.ends_with(L".bat\"\""))
      << wideToUtf8(script);
}

TEST_F(UninstallTest, CloseButtonLeavesTheUninstaller) {
  TFrmCommInst& w = h.installThenStartUninstaller();
  const std::size_t launches = h.processes.launches.size();
  const std::size_t requests = h.apiRequests().size();
  w.btnUninstall->click();
  w.imgbtnClose->click();
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
  // Leaving with the close button launches no delete script, so the uninstaller's own file is not
  // removed.
  EXPECT_EQ(h.processes.launches.size(), launches) << "no delete script";
  EXPECT_EQ(h.apiRequests().size(), requests + 1) << "only the uninstall report";
  EXPECT_TRUE(h.dialogs.empty()) << "no question";
}

TEST_F(UninstallTest, QuietUninstall) {
  h.installThenStartUninstaller({L"/s"});
  const std::size_t requests = h.apiRequests().size();
  // With /s, the timer runs the whole removal and then quits without a page or a question.
  h.fireAutoInstallTimer();
  EXPECT_FALSE(h.registry.keyExists(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win")));
  EXPECT_FALSE(h.disk.exists(kDir + L"\\quorix.exe"));
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
  EXPECT_TRUE(h.processes.launches.back().start.commandLine.ends_with(L".bat\"\"")) << "the delete script";
  const auto all = h.apiRequests();
  // Only requests made from the timer onward are checked; each must be an uninstall report.
  for (std::size_t i = requests; i < all.size(); ++i) EXPECT_TRUE(all[i].starts_with(api::kPathUninstall));
  EXPECT_TRUE(h.dialogs.empty());
}

TEST_F(UninstallTest, StepErrorEndsTheRemoval) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    run.setConfig(configJson("\"AfterUninstallBat\":\"uninstall.bat\""));
    run.installThenStartUninstaller(silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    // Error 2 makes every launch fail, so the after-uninstall script cannot run and that step
    // fails.
    run.processes.launchError = 2;  // the command interpreter does not start
    if (silent) run.fireAutoInstallTimer();
    else run.window->btnUninstall->click();
    EXPECT_EQ(run.window->state().exitCode, exitcode::kUninstallError);
    // The interactive run shows one error dialog; the quiet run shows none, but sets the same exit
    // code.
    EXPECT_EQ(run.dialogMessages().size(), silent ? 0u : 1u);
    EXPECT_NE(run.window->cnMain->activePage(), run.window->tbUninFinish);
    EXPECT_TRUE(run.window->imgbtnClose->enabled());
    EXPECT_TRUE(run.disk.exists(kDir + L"\\quorix.exe")) << "the steps after the error did not run";
  }
}

TEST_F(UninstallTest, AfterUninstallScriptWaitedFor) {
  // Waited for at most two minutes, the window's messages handled meanwhile;
  // a script still running then is logged and the removal goes on.
  for (const bool hangs : {false, true}) {
    SCOPED_TRACE(hangs);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    run.setConfig(configJson("\"AfterUninstallBat\":\"uninstall.bat\""));
    TFrmCommInst& w = run.installThenStartUninstaller();
    // With 3, the script ends after three timed waits; with -1, it never ends. timedWaits is
    // cleared so that only this run's waits are summed.
    run.processes.launchedSlices = hangs ? -1 : 3;
    run.processes.timedWaits.clear();
    const std::size_t launchesBefore = run.processes.launches.size();
    int pumpsWhileWaiting = 0;
    // A pump counts only after the script launch and before its result is logged, that is, while
    // the uninstaller is waiting. The bool adds 0 or 1.
    run.app.onPump = [&](int) {
      pumpsWhileWaiting +=
          run.processes.launches.size() > launchesBefore && lineContaining(run, L"after-uninstall script").empty();
    };
    w.btnUninstall->click();
    ASSERT_EQ(run.processes.launches.size(), launchesBefore + 1);
    const TProcessStart& start = run.processes.launches.back().start;
    EXPECT_EQ(start.applicationName, L"C:\\Windows\\System32\\cmd.exe");
    // cmd.exe with /d and /v:off; the whole /c argument is quoted again around the script's quoted
    // path in the install folder.
    EXPECT_EQ(start.commandLine,
              L"\"C:\\Windows\\System32\\cmd.exe\" /d /v:off /c \"\"" + kDir + L"\\uninstall.bat\"\"");
    unsigned waited = 0;
    for (unsigned slice : run.processes.timedWaits) waited += slice;
    // A hanging script uses up the full budget: the slices add to 120000 ms, which is 120 s, the
    // figure in the log line checked below.
    if (hangs) EXPECT_EQ(waited, 120000u);
    else EXPECT_EQ(pumpsWhileWaiting, 3);
    const auto logged = lineContaining(run, L"after-uninstall script");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].find(L"still running after 120 s") != std::wstring::npos, hangs);
    EXPECT_EQ(w.cnMain->activePage(), w.tbUninFinish);
    EXPECT_FALSE(run.disk.exists(kDir + L"\\quorix.exe"));
  }
}

TEST_F(UninstallTest, CloseRequestAndSessionEndWaitForTheRemoval) {
  TFrmCommInst& w = h.installThenStartUninstaller();
  std::vector<std::wstring> endSession;
  // The guard makes the close request and the end-session query happen once, at the first pump
  // during removal.
  h.app.onPump = [&](int) {
    if (!endSession.empty()) return;
    w.requestClose();
    endSession.push_back(w.queryEndSession());
  };
  w.btnUninstall->click();
  // While removal runs, the end-session query answers with the uninstalling text, which holds the
  // session open.
  EXPECT_EQ(endSession, std::vector<std::wstring>{maintext::kUninstalling});
  EXPECT_TRUE(h.dialogs.empty()) << "no question";
  EXPECT_TRUE(h.app.quits.empty()) << "the close request is ignored";
  EXPECT_EQ(w.cnMain->activePage(), w.tbUninFinish);
  EXPECT_FALSE(h.disk.exists(kDir + L"\\quorix.exe"));
  // Once removal is finished, the query answers with an empty string, so nothing blocks the
  // session any more.
  EXPECT_EQ(w.queryEndSession(), L"");
}

TEST_F(UninstallTest, ErrorEscapingAHandlerEndsTheRun) {
  TFrmCommInst& w = h.installThenStartUninstaller();
  h.app.onPump = [&](int) {
    // The error is raised only until a quit is recorded, so exactly one quit is expected.
    if (h.app.quits.empty()) w.unexpectedError(L"std::bad_alloc");
  };
  w.btnUninstall->click();
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kUninstallError});
}

// A quiet uninstallation that leaves something it meant to remove says so;
// a link, and what it leads to, is not the installation's to remove.
TEST_F(UninstallTest, EntriesLeftBehindHaveTheirExitCode) {
  // The data folder C:\Data\velmora, written twice escaped: once for C++ and once for JSON.
  const char* dataFolder = "\"ConfigPathForUinstall\":\"C:\\\\Data\\\\velmora\"";
  struct Case {
    const char* name;
    const char* extra;
    std::function<void(TInstallerHarness&)> arrange;
    int exitCode;
  };
  // A locked main program cannot be deleted, so the quiet run has to report an incomplete removal.
  const auto lockMainProgram = [](TInstallerHarness& h) {
    h.disk.locked.insert(upperCase(h.disk.resolve(kDir + L"\\quorix.exe")));
  };
  const Case cases[] = {
      {"all removed", "", nullptr, exitcode::kSuccess},
      {"data folder refused by the guard", "\"ConfigPathForUinstall\":\"%appdata%\"", nullptr,
       exitcode::kUninstallIncomplete},
      {"a file stays", "", lockMainProgram, exitcode::kUninstallIncomplete},
      {"sub-folders kept by rule", "\"SoftId\":\"printer_win\"", nullptr, exitcode::kSuccess},
      {"data folder that is a link", dataFolder,
       [](TInstallerHarness& h) { h.disk.addDirectoryLink(L"C:\\Data\\velmora", L"C:\\Victim"); },
       exitcode::kSuccess},
      {"data folder reached through a link", dataFolder,
       [](TInstallerHarness& h) {
         // C:\Data leads to C:\Victim, so the data folder's real place is inside the victim
         // folder; it must not be emptied through the link.
         h.disk.addDirectoryLink(L"C:\\Data", L"C:\\Victim");
         h.disk.addDirectory(L"C:\\Data\\velmora");
       },
       exitcode::kSuccess},
      {"data folder holding a link", dataFolder,
       [](TInstallerHarness& h) {
         h.disk.addFile(L"C:\\Data\\velmora\\settings.ini", "ours");
         h.disk.addDirectoryLink(L"C:\\Data\\velmora\\cache", L"C:\\Victim");
       },
       exitcode::kSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    run.setConfig(configJson(c.extra));
    run.installThenStartUninstaller({L"/s"});
    // Placed after the install in every case; it must survive whatever link the case sets up.
    run.disk.addFile(L"C:\\Victim\\velmora\\precious.txt", "keep");
    if (c.arrange) c.arrange(run);
    run.fireAutoInstallTimer();
    EXPECT_EQ(run.app.quits, std::vector<int>{c.exitCode});
    EXPECT_EQ(run.disk.content(L"C:\\Victim\\velmora\\precious.txt"), "keep");
    // In every case settings.ini is absent at the end: either it was never created, or, as the
    // real file inside the link-holding folder, it was deleted.
    EXPECT_FALSE(run.disk.exists(L"C:\\Data\\velmora\\settings.ini"));
  }
}

// A registration step that raises after the uninstaller was copied into a
// folder other files share: the installation is undone, and what was in the
// folder before stays as it was.
TEST_F(UninstallTest, RegistrationErrorInASharedFolderKeepsForeignFiles) {
  const std::wstring tools = L"D:\\Tools";
  h.disk.addFile(tools + L"\\other.exe", "someone else's");
  h.disk.freeBytes[L"D:"] = 50ull << 30;
  // The third link, the uninstaller's, cannot be made: unin.exe is there by then.
  h.shell.linkObjectError = L"Class not registered";
  // The first two links succeed and the third fails with this error text, once unin.exe has
  // already been copied.
  h.shell.linkErrorAfter = 2;
  h.start({L"dir=D:\\"});
  h.window->edtPath->setText(tools);
  h.clickInstall();
  ASSERT_EQ(h.window->state().exitCode, exitcode::kRegistrationError);
  // Rolling back removes everything the install put in the folder, so only the foreign file
  // remains.
  EXPECT_EQ(h.disk.below(tools), std::vector<std::wstring>{tools + L"\\other.exe"});
  EXPECT_EQ(h.disk.content(tools + L"\\other.exe"), "someone else's");
  // No DisplayName value means the uninstall entry was not left behind.
  EXPECT_FALSE(h.hasUninstallValue(L"DisplayName"));
}

// Without a record, only a folder the uninstall entry names is emptied:
// a copy of the uninstaller run anywhere else deletes the product's own files only.
TEST_F(UninstallTest, CopiedUninstallerDeletesNothingForeign) {
  h.start();
  h.clickInstall();
  const std::wstring elsewhere = L"D:\\Downloads";
  h.disk.addFile(elsewhere + L"\\unin.exe", "MZ setup");
  h.disk.addFile(elsewhere + L"\\holiday.jpg", "precious");
  h.disk.addFile(elsewhere + L"\\music\\song.mp3", "precious");
  h.disk.addFile(elsewhere + L"\\quorix.exe", "MZ main program");
  // The copy runs from D:\Downloads, a folder the uninstall entry does not name and that has no
  // record.
  h.folders.exePath = elsewhere + L"\\unin.exe";
  h.disk.locked.insert(upperCase(h.disk.resolve(h.folders.exePath)));
  h.start({L"/s"});
  h.fireAutoInstallTimer();
  EXPECT_EQ(h.disk.content(elsewhere + L"\\holiday.jpg"), "precious");
  EXPECT_EQ(h.disk.content(elsewhere + L"\\music\\song.mp3"), "precious");
  EXPECT_FALSE(h.disk.exists(elsewhere + L"\\quorix.exe")) << "the product's own files go";
  // The log says that only the product's own files were removed.
  EXPECT_FALSE(lineContaining(h, L"only the product's own files").empty());
  EXPECT_EQ(h.app.quits.back(), exitcode::kSuccess);
}

TEST_F(UninstallTest, AppsAndFeaturesDetails) {
  h.start();
  h.clickInstall();
  // The quiet uninstall string is the quoted uninstaller path followed by /s.
  EXPECT_EQ(h.uninstallValue(kValQuietUninstallString), L"\"" + kDir + L"\\unin.exe\" /s");
  EXPECT_EQ(h.uninstallValue(kValInstallLocation), kDir);
  // InstallDate is written as year, month and day digits, taken from the harness clock.
  EXPECT_EQ(h.uninstallValue(kValInstallDate), L"20261212");
  const auto size = h.registry.value(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), kValEstimatedSize);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->type, TRegType::Dword);
  // EstimatedSize is counted in KiB and rounded up, so a package of a few bytes gives 1.
  EXPECT_EQ(regDwordValue(size->data), 1u) << "a few bytes round up to one KiB";
  // NoModify and NoRepair are both written as DWORD 1.
  for (const wchar_t* flag : {kValNoModify, kValNoRepair}) {
    const auto v = h.registry.value(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), flag);
    ASSERT_TRUE(v);
    EXPECT_EQ(regDwordValue(v->data), 1u);
  }
}

}  // namespace
}  // namespace ws::testing
