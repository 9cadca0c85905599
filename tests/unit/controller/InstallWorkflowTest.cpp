/*
 * Drives the installer window end to end through TInstallerHarness and checks what each run leaves
 * behind: files and shortcuts on disk, uninstall-entry values, started processes, firewall rules,
 * API requests, dialogs, log lines and exit codes. Each test arranges the harness (download
 * answers, free space, registry, package keys, configuration), starts the window with optional
 * command-line arguments, then triggers the installation by clicking Install or, for a run started
 * with /s, by firing the auto-install timer. Hooks such as app.onPump and
 * extractionMessages.onDispatch run test code while the workflow pumps messages, which is how
 * close requests, outside writes and errors are injected mid-run. Table-driven tests build a fresh
 * harness per case, and the last two tests call the progress-bar and status-text functions
 * directly.
 */
#include <gtest/gtest.h>

#include "InstallerHarness.h"
#include "common/Sha256.h"
#include "common/TextHelpers.h"
#include "controller/InstallPath.h"
#include "controller/InstallRecord.h"
#include "controller/InstallSteps.h"
#include "controller/InstallWorkflow.h"
#include "system/FileSystem.h"
#include "system/RegistryRecords.h"
#include "ui/UntConfirmbox.h"
#include "webapi/RegistrationAPI.h"

namespace ws::testing {
namespace {

using namespace installtext;

// Converts a wide string to UTF-8 so gtest failure messages and traces can print it.
std::string narrow(const std::wstring& w) { return wideToUtf8(w); }

// Builds the customer-service page address from kRedirectBase and the product's query; failure
// tests compare whole lists of opened URLs against it.
std::wstring csPage() { return std::wstring(kRedirectBase) + L"/t.php?act=insterr_cs&name=velmora_win&ver=1"; }

// Fixture for tests that need a single run: each TEST_F gets its own InstallTest, so h starts
// fresh. Table-driven tests build a TInstallerHarness per case instead of reusing h.
class InstallTest : public ::testing::Test {
protected:
  TInstallerHarness h;
};

TEST_F(InstallTest, OneClickInstallation) {
  // serveDownload makes the address request answer with the package URL and serves samplePackage()
  // there; nothing is embedded, so the package must be downloaded.
  h.serveDownload(samplePackage());
  // start() returns the window so pages and controls can be inspected afterwards; clickInstall
  // runs the whole workflow before it returns.
  TFrmCommInst& w = h.start();
  h.clickInstall();

  // The files, the shortcuts and the uninstaller.
  EXPECT_EQ(h.disk.content(std::wstring(kInstallDir) + L"\\quorix.exe"), "MZ main program");
  EXPECT_EQ(h.disk.content(std::wstring(kInstallDir) + L"\\plugins\\viewer.dll"), "MZ dll");
  EXPECT_EQ(h.disk.content(std::wstring(kInstallDir) + L"\\unin.exe"), "MZ setup");
  // linkAt is checked before ->target is read, so a missing shortcut fails the assertion instead
  // of being dereferenced.
  const auto desktop = h.shell.linkAt(L"C:\\Users\\tester\\Desktop\\Velmora.lnk");
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->target, std::wstring(kInstallDir) + L"\\quorix.exe");
  const std::wstring programs = L"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora\\";
  EXPECT_TRUE(h.shell.linkAt(programs + L"Velmora.lnk"));
  ASSERT_TRUE(h.shell.linkAt(programs + kUninstallShortcutName + L".lnk"));
  EXPECT_EQ(h.shell.linkAt(programs + kUninstallShortcutName + L".lnk")->target, std::wstring(kInstallDir) + L"\\unin.exe");

  // The uninstall entry, with the version the API gave.
  const std::wstring quotedMain = L"\"" + std::wstring(kInstallDir) + L"\\quorix.exe\"";
  EXPECT_EQ(h.uninstallValue(L"DisplayName"), L"Velmora");
  EXPECT_EQ(h.uninstallValue(L"DisplayIcon"), quotedMain);
  EXPECT_EQ(h.uninstallValue(L"UninstallString"), std::wstring(kInstallDir) + L"\\unin.exe");
  EXPECT_EQ(h.uninstallValue(L"DisplayVersion"), L"3.1.0");
  // Publisher is written as a single space, not left out or empty.
  EXPECT_EQ(h.uninstallValue(L"Publisher"), L" ");
  EXPECT_EQ(h.uninstallValue(L"ExePath"), quotedMain);

  // The after-install script, and the product started with the installer's rights.
  ASSERT_EQ(h.processes.launches.size(), 2u);
  // Launch 0 is the after-install script, run through scriptCommandLine from System32 with a
  // hidden window; launch 1 is the product, its quoted path followed by an empty quoted argument
  // and a trailing space.
  EXPECT_EQ(h.processes.launches[0].start.commandLine,
            scriptCommandLine(L"C:\\Windows\\System32", std::wstring(kInstallDir) + L"\\install.bat"));
  EXPECT_EQ(h.processes.launches[0].start.showState, kSwHide);
  EXPECT_EQ(h.processes.launches[1].start.commandLine, L"\"" + std::wstring(kInstallDir) + L"\\quorix.exe\" \"\" ");
  // The main program gets a firewall rule keyed by its file name.
  EXPECT_NE(h.firewall.rule(L"quorix.exe"), nullptr);

  // Pages, bar and state.
  EXPECT_EQ(w.cnMain->activePage(), w.tbFinish);
  EXPECT_EQ(w.state().FInstallStatus, kInstallFinished);
  EXPECT_EQ(w.lblPercentNum->caption(), L"100%");
  EXPECT_TRUE(w.imgbtnClose->visible() && w.imgbtnClose->enabled() && w.btnInstall->enabled());
  EXPECT_TRUE(h.app.quits.empty());
  EXPECT_TRUE(h.dialogs.empty());
  // barPositions records every value the bar was set to; sorted means it never moved back, and 80
  // is where extraction starts, as extractionBarPosition(0) shows at the end of the file.
  const auto& bar = h.barPositions();
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << "the bar never goes back";
  EXPECT_TRUE(std::find(bar.begin(), bar.end(), 80) != bar.end());

  // The finish button: closing reports the end of the installation and exits with 0.
  w.btnInstallExit->click();
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
  // The device code is made during the run, so the expected requests read it back from the
  // window's API object.
  const std::wstring device = w.serviceObjects().api->deviceCode();
  const std::wstring tail = L"&source=abc&device_code=" + device + L"&kid=";
  // Order matters: preinstall and install are sent with the configured version before the address
  // is fetched, soft_down carries no device code, and only the install_end event carries the
  // downloaded version 3.1.0.
  EXPECT_EQ(h.apiRequests(), (std::vector<std::wstring>{
                                 L"/api/report/preinstall?soft_id=velmora_win&curr_ver=2.0.1.4" + tail,
                                 L"/api/report/install?soft_id=velmora_win&curr_ver=2.0.1.4" + tail,
                                 L"/api/config/soft_down?soft_id=velmora_win&source=abc",
                                 L"/api/report/event?soft_id=velmora_win&curr_ver=3.1.0&source=abc&device_code=" +
                                     device + L"&event_id=install_end&kid=",
                             }));
}

TEST_F(InstallTest, LogTellsTheStoryWithoutThePassword) {
  h.serveDownload(samplePackage());
  h.start();
  h.clickInstall();
  std::wstring all;
  // Joining the lines lets each expected phrase be found anywhere in the log, however the lines
  // are split.
  for (const auto& l : h.logLines()) all += l + L"\n";
  for (const wchar_t* expected : {L"mode install", L"download done, HTTP 200", L"extraction done: 4 files written",
                                  L"register: uninstall entry", L"api: GET http://api.test/api/config/soft_down",
                                  L"install: finished"})
    EXPECT_NE(all.find(expected), std::wstring::npos) << narrow(expected) << "\n" << narrow(all);
  // The archive password is used for extraction but must appear in no log line.
  EXPECT_EQ(all.find(kPackagePassword), std::wstring::npos);
  // The log is also written to a file in the user's temporary folder named after the product id;
  // at() throws when that file was never written, which fails the test.
  const std::string& file = h.logFiles.files.at(L"C:\\Users\\tester\\AppData\\Local\\Temp\\velmora_win_install.log");
  EXPECT_NE(file.find("install: finished"), std::string::npos);
}

// Each failure: its report, what the user sees, and how the run ends.
TEST_F(InstallTest, FailureReasons) {
  // One row per failure: arrange sets the harness up so exactly this failure happens; reason is
  // the value expected in the install_fail report; messages are the skinned dialog texts of a
  // windowed run; pageOpened says whether the customer-service page opens; ends says whether the
  // windowed run quits by itself; exitCode is the code the state and any quit carry.
  struct Case {
    const char* name;
    std::function<void(TInstallerHarness&)> arrange;
    const wchar_t* reason;
    std::vector<std::wstring> messages;  // skinned messages, in order
    bool pageOpened;
    bool ends;
    int exitCode;
  };
  const std::string package = samplePackage();
  const Case cases[] = {
      {"no address",
       [](TInstallerHarness& h) {
         // The address request gets no usable answer, and No to the platform's retry box ends the
         // attempt; that box is not a skinned message, so only kMsgInstallFailed is listed.
         h.answerSoftDown("", false);
         h.boxes.answers = {kIdNo};
       },
       reason::kGetSoftDownloadInfo, {kMsgInstallFailed}, true, true, exitcode::kGetSoftDownloadInfo},
      {"empty address", [](TInstallerHarness& h) { h.answerSoftDown(R"({"code":0,"data":{"url":"","ver":"1"}})"); },
       reason::kUrlEmpty, {kMsgInstallFailed}, true, false, exitcode::kUrlEmpty},
      {"download fails",
       [&](TInstallerHarness& h) {
         h.serveDownload(package);
         // The address works but the package URL answers 404, so the download itself fails.
         h.download->answer(kPackageUrl, {true, 404, "gone"});
       },
       reason::kDownloadZipFail, {kMsgInstallFailed}, true, true, exitcode::kDownloadZipFail},
      {"package gone before extraction",
       [&](TInstallerHarness& h) {
         h.serveDownload(package);
         // loseHeldFiles makes the downloaded package vanish before extraction; this is the one
         // case where the customer-service page does not open.
         h.diskFiles.loseHeldFiles = true;
       },
       reason::kZipFileNotExist, {kMsgExtractionFailed}, false, true, exitcode::kZipFileNotExist},
      {"not an archive", [](TInstallerHarness& h) { h.serveDownload("this is not a zip file"); },
       reason::kUnzipFailed, {kMsgExtractionFailed}, true, true, exitcode::kUnzipFailed},
      {"a file of the package cannot be written",
       [&](TInstallerHarness& h) {
         h.serveDownload(package);
         // A file already at a path the package writes, which the extraction cannot overwrite; the
         // run fails as unzip_failed, like a package that is not an archive.
         h.disk.addFile(std::wstring(kInstallDir) + L"\\plugins\\viewer.dll", "old", true);
       },
       reason::kUnzipFailed, {kMsgExtractionFailed}, true, true, exitcode::kUnzipFailed},
      {"an unsigned answer to a program with package keys",
       [&](TInstallerHarness& h) {
         // With package keys stamped, an unsigned address answer is refused as
         // zip_signature_invalid yet ends with the download-failure exit code.
         h.stampPackageKeys({0});
         h.serveDownload(package);
       },
       reason::kZipSignatureInvalid, {kMsgInstallFailed}, true, true, exitcode::kDownloadZipFail},
      {"a signed package older than the installed product",
       [&](TInstallerHarness& h) {
         h.stampPackageKeys({0});
         h.serveSignedDownload(package, 0, "3.1.0");
         // The installed DisplayVersion 3.2 is newer than the signed 3.1.0, so the signed package
         // is refused as older, again with the download-failure exit code.
         h.registry.setString(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), kValDisplayVersion, L"3.2");
       },
       reason::kZipVersionOlder, {kMsgInstallFailed}, true, true, exitcode::kDownloadZipFail},
      {"main program does not start",
       [&](TInstallerHarness& h) {
         h.serveDownload(package);
         // Every process start fails with error 2 and Cancel on the retry question gives up; that
         // 2 becomes the err of the report, the only case with a non-zero err.
         h.processes.launchError = 2;
         h.dialogAnswers = {ui::kModalResultCancel};  // the retry question answered no
       },
       reason::kRunExeFailed, {kMsgStartFailed, kMsgInstallFailed}, true, false, exitcode::kRunExeFailed},
  };
  // Each case runs twice, with the window and silently, each on a fresh harness.
  for (const auto& c : cases) {
    for (const bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (silent ? " (silent)" : ""));
      TInstallerHarness run;
      c.arrange(run);
      run.start(silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
      // A silent run is started by firing the auto-install timer instead of a click.
      if (silent) run.fireAutoInstallTimer();
      else run.clickInstall();

      const auto requests = run.apiRequests();
      // Every case must send an install_fail report somewhere among its API requests.
      const auto fail = std::find_if(requests.begin(), requests.end(),
                                     [](const std::wstring& r) { return r.starts_with(api::kPathInstallFail); });
      ASSERT_NE(fail, requests.end());
      // err is 0 except for run_exe_failed, where it is the launch error 2 set in arrange.
      const long err = c.reason == std::wstring(reason::kRunExeFailed) ? 2 : 0;
      EXPECT_NE(fail->find(L"&reason=" + std::wstring(c.reason) + L"&err=" + std::to_wstring(err) + L"&proc=&kid="),
                std::wstring::npos)
          << narrow(*fail);
      // Questions and messages only with the window: a silent run has nobody to answer them.
      EXPECT_EQ(run.dialogMessages(), silent ? std::vector<std::wstring>{} : c.messages);
      // The customer-service page opens in both modes, since it needs no answer from anyone.
      EXPECT_EQ(run.urls.opened, c.pageOpened ? std::vector<std::wstring>{csPage()} : std::vector<std::wstring>{});
      // A silent run always ends: the timer closes the window after the attempt.
      std::vector<int> quits;
      // Expected quits: one from the failure path when the case ends the run, plus one from the
      // timer in a silent run; so "no address" silent expects {code, code} while "empty address"
      // silent expects only {code}.
      if (c.ends) quits.push_back(c.exitCode);
      if (silent) quits.push_back(c.exitCode);
      EXPECT_EQ(run.app.quits, quits);
      // The recorded exit code is the same in both modes, even when the windowed run does not
      // quit.
      EXPECT_EQ(run.window->state().exitCode, c.exitCode);
    }
  }
}

// An embedded ZIPFILE resource means no download; failing every disk write with 112 makes writing
// that package to disk impossible.
TEST_F(InstallTest, EmbeddedPackageDamagedWhenItCannotBeWritten) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    TInstallerHarness run;
    run.resources.addText(L"ZIPFILE", L"FILE", samplePackage());
    run.disk.failWritesWith = 112;  // the disk is full
    run.start(silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    if (silent) run.fireAutoInstallTimer();
    else run.clickInstall();
    // The platform's own box, titled with the application's title; a silent run only logs it.
    EXPECT_EQ(run.boxes.texts(), silent ? std::vector<std::wstring>{} : std::vector<std::wstring>{kMsgPackageDamaged});
    // The caption is checked only with the window, because a silent run shows no box.
    if (!silent) {
      EXPECT_EQ(run.boxes.shown[0].caption, L"Velmora Setup");
    }
    bool logged = false;
    // The same message text must reach the log in both modes.
    for (const auto& l : run.logLines()) logged = logged || l.find(kMsgPackageDamaged) != std::wstring::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(run.urls.opened, std::vector<std::wstring>{csPage()});
    // Nothing below C:\Windows\Temp remains: the run's own folder is removed even after the failed
    // write.
    EXPECT_TRUE(run.disk.below(L"C:\\Windows\\Temp").empty()) << "no package and no folder of the run left";
    // front() is used because a silent run may quit more than once; the first quit carries
    // kCreateResFile.
    EXPECT_EQ(run.app.quits.front(), exitcode::kCreateResFile);
    if (silent) {
      // A silent run still reports install_end as its last request.
      EXPECT_NE(run.apiRequests().back().find(L"event_id=install_end"), std::wstring::npos);
    }
  }
}

TEST_F(InstallTest, EmbeddedPackageNeedsNoAddress) {
  // With the package embedded, no request to soft_down is ever made.
  h.resources.addText(L"ZIPFILE", L"FILE", samplePackage());
  h.start();
  h.clickInstall();
  EXPECT_TRUE(h.disk.fileExists(std::wstring(kInstallDir) + L"\\quorix.exe"));
  for (const auto& path : h.apiPaths()) EXPECT_NE(path, api::kPathSoftDown);
  const auto& bar = h.barPositions();
  // The bar goes straight from 10 to 80, since no download step fills the range between.
  const auto ten = std::find(bar.begin(), bar.end(), 10);
  ASSERT_NE(ten, bar.end());
  EXPECT_EQ(*std::next(ten), 80) << "the bar jumps from 10 to 80";
  // With no address answer there is no downloaded version, so the uninstall entry takes the
  // configured one.
  EXPECT_EQ(h.uninstallValue(L"DisplayVersion"), L"2.0.1.4") << "the configured version";
}

// A package that did not come out whole is no installation: the log names
// the entry and why, and nothing is registered.
TEST_F(InstallTest, PackageNotWholeNamesTheEntryInTheLog) {
  h.serveDownload(samplePackage());
  // An existing file at a path in the package that the extraction cannot replace.
  h.disk.addFile(std::wstring(kInstallDir) + L"\\plugins\\viewer.dll", "old", true);
  // Run silently so the failure shows up in the log and in no dialog.
  h.start({L"/s"});
  h.fireAutoInstallTimer();
  std::wstring all;
  for (const auto& l : h.logLines()) all += l + L"\n";
  // The log names the entry as stored in the archive, with forward slashes, then the overall
  // failure, then the reason.
  for (const std::wstring& expected :
       {L"install: entry \"plugins/viewer.dll\" not extracted: " + extractFailureText(TExtractFailure::Unwritable),
        std::wstring(L"install: extraction failed"), std::wstring(L"install: failed with reason unzip_failed")})
    EXPECT_NE(all.find(expected), std::wstring::npos) << narrow(expected) << "\n" << narrow(all);
  // The old file keeps its content, and neither the uninstall entry nor the uninstaller is
  // created.
  EXPECT_EQ(h.disk.content(std::wstring(kInstallDir) + L"\\plugins\\viewer.dll"), "old");
  EXPECT_FALSE(h.hasUninstallValue(L"DisplayName"));
  EXPECT_FALSE(h.disk.exists(std::wstring(kInstallDir) + L"\\unin.exe"));
  EXPECT_EQ(h.app.quits.front(), exitcode::kUnzipFailed);
}

TEST_F(InstallTest, WrongPasswordIsAFailure) {
  // A package encrypted with another password than the program uses cannot be extracted.
  h.serveDownload(makePackage({{"quorix.exe", "MZ"}, {"sub/x.txt", "x"}}, "other"));
  h.start();
  h.clickInstall();
  // The last API request is the failure report, with unzip_failed.
  EXPECT_NE(h.apiRequests().back().find(L"reason=unzip_failed"), std::wstring::npos);
  EXPECT_FALSE(h.hasUninstallValue(L"DisplayName"));
}

TEST_F(InstallTest, FreeSpace) {
  // targetMB is the free space on D:, the drive of dir=D:\Apps; others sets the free space of
  // further drives in MB.
  struct Case { std::uint64_t targetMB; std::map<std::wstring, std::uint64_t> others; const wchar_t* dir; bool ends; };
  // The cases show the rule: 200 MB on the target is enough to install where asked; otherwise a
  // Velmora folder goes on the root of a drive with more than 150 MB, C: tried first, then the
  // target drive, then others. Example: D: 199 and C: 150 fails on D:\Apps, fails on C: (150 is
  // not more than 150), and lands on D:\Velmora.
  const Case cases[] = {
      {200, {}, L"D:\\Apps\\Velmora", false},                                          // enough as it is
      {199, {{L"C:", 151}}, L"C:\\Velmora", false},                                    // C: itself has more than 150
      {199, {{L"C:", 150}, {L"E:", 300}}, L"D:\\Velmora", false},                 // the target drive's root
      {140, {{L"C:", 150}, {L"E:", 300}}, L"E:\\Velmora", false},
      {100, {{L"C:", 10}}, nullptr, true},                                              // none: the run ends
  };
  for (const auto& c : cases) {
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    // Clearing freeBytes drops the harness's default sizes so only the listed drives have room.
    run.disk.freeBytes.clear();
    // Shifting MB left by 20 gives bytes, e.g. 200 << 20 = 209715200.
    run.disk.freeBytes[L"D:"] = c.targetMB << 20;
    for (const auto& [drive, mb] : c.others) run.disk.freeBytes[drive] = mb << 20;
    TFrmCommInst& w = run.start({L"dir=D:\\Apps"});
    run.clickInstall();
    SCOPED_TRACE(c.targetMB);
    if (c.ends) {
      EXPECT_EQ(run.dialogMessages(), std::vector<std::wstring>{kMsgNoDiskSpace});
      EXPECT_EQ(run.app.quits, std::vector<int>{exitcode::kNoDiskSpace});
      // When no drive has room, only the preinstall report was sent before the run ended.
      EXPECT_EQ(run.apiPaths(), std::vector<std::wstring>{api::kPathPreInstall}) << "no report";
      continue;
    }
    EXPECT_EQ(w.state().FTargetDir, c.dir);
    EXPECT_TRUE(run.disk.fileExists(std::wstring(c.dir) + L"\\quorix.exe"));
    // The path edit keeps what was given; only the state's FTargetDir moves to the fallback.
    EXPECT_EQ(w.edtPath->text(), L"D:\\Apps\\Velmora") << "the edit keeps its text";
  }
}

TEST_F(InstallTest, AddressRetries) {
  // A silent run has nobody to answer the question: it asks the API three more
  // times by itself, 2, 4 and 8 seconds apart, the window's messages handled meanwhile.
  struct Case {
    // How many soft_down requests fail as unreachable before the API answers.
    int unreachableFirst;
    // Answers to the platform's retry questions, in order.
    std::deque<int> answers;
    bool installed;
    std::size_t questions;
    bool silent = false;
    std::size_t addressRequests = 0;  // checked when not 0
    // Lower bound on the total time slept between retries.
    std::uint64_t pausedMs = 0;
  };
  // Windowed: one failure is retried once without a question; two failures need one Yes before the
  // third request works; three failures with Yes then No give up. Silent: three failures take 4
  // requests and 2000 + 4000 ms of pauses; five failures use all 5 requests after 2000 + 4000 +
  // 8000 ms and install nothing.
  for (const Case& c : {Case{1, {}, true, 0}, Case{2, {kIdYes}, true, 1}, Case{3, {kIdYes, kIdNo}, false, 2},
                        Case{3, {}, true, 0, true, 4, 2000 + 4000}, Case{5, {}, false, 0, true, 5, 2000 + 4000 + 8000}}) {
    // Silent cases are traced as the failure count plus 100, e.g. 103.
    SCOPED_TRACE(c.unreachableFirst + (c.silent ? 100 : 0));
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    const std::string body =
        R"({"code":0,"data":{"url":")" + wideToUtf8(kPackageUrl) + R"(","ver":"3.1.0"}})";
    // The trailing fields make the first unreachableFirst requests to soft_down fail as
    // unreachable before the body is served.
    run.api->answer(std::wstring(kApiBase) + api::kPathSoftDown, {true, 200, body, true, c.unreachableFirst});
    run.boxes.answers = c.answers;
    run.start(c.silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    int pumpsWhilePausing = 0;
    // Counts pumps after at least 2000 ms were slept, showing that window messages are handled
    // during the pauses.
    run.app.onPump = [&](int) { pumpsWhilePausing += run.clock->sleptMs >= 2000; };
    if (c.silent) run.fireAutoInstallTimer();
    else run.clickInstall();
    EXPECT_EQ(run.boxes.shown.size(), c.questions);
    if (c.addressRequests) {
      const auto paths = run.apiPaths();
      EXPECT_EQ(static_cast<std::size_t>(std::count(paths.begin(), paths.end(), api::kPathSoftDown)),
                c.addressRequests);
      // The sleep total must reach the expected pauses yet stay under one more 2000 ms step.
      EXPECT_GE(run.clock->sleptMs.load(), c.pausedMs);
      EXPECT_LT(run.clock->sleptMs.load(), c.pausedMs + 2000);
      EXPECT_GT(pumpsWhilePausing, 0);
    }
    for (const auto& q : run.boxes.shown) {
      EXPECT_EQ(q.caption, kCaptionWarning);
      EXPECT_EQ(q.text, kMsgRetryNetwork);
      EXPECT_EQ(q.style, kMbYesNo | kMbIconQuestion);
    }
    // Whatever the outcome, the installer gets one firewall rule named after its own file.
    EXPECT_NE(run.firewall.rule(L"Velmora_setup_abc.exe"), nullptr) << "the installer let through once";
    EXPECT_EQ(run.window->cnMain->activePage() == run.window->tbFinish, c.installed);
    if (!c.installed) {
      // A run that never got the address ends with kGetSoftDownloadInfo.
      EXPECT_EQ(run.app.quits.front(), exitcode::kGetSoftDownloadInfo);
    }
  }
}

TEST_F(InstallTest, PackageHash) {
  const std::string package = samplePackage();
  TSha256 sha;
  sha.update(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  // The expected digest is computed here from the exact bytes served, as lowercase hex.
  const std::string good = wideToUtf8(toHex(sha.finish()));
  std::string upper = good;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Well-formed 64 hexadecimal digits that do not match the package.
  const std::string bad = std::string(63, '0') + "1";
  struct Case { std::string sha256Member; bool installed; const wchar_t* logged; };
  // Each sha256Member is spliced into the answer's data object, empty meaning no member. Only a
  // well-formed digest that differs stops the run: uppercase is accepted, and a missing or
  // malformed one is logged and ignored.
  const Case cases[] = {
      {",\"sha256\":\"" + good + "\"", true, L"SHA-256 " },
      {",\"sha256\":\"" + upper + "\"", true, L"SHA-256 "},
      {",\"sha256\":\"" + bad + "\"", false, L"does not match"},
      {"", true, L"no SHA-256 given"},
      {",\"sha256\":\"abc\"", true, L"not 64 hexadecimal digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sha256Member);
    TInstallerHarness run;
    run.serveDownload(package);
    run.answerSoftDown(R"({"code":0,"data":{"url":")" + wideToUtf8(kPackageUrl) + R"(","ver":"3.1.0")" +
                       c.sha256Member + "}}");
    run.start();
    run.clickInstall();
    EXPECT_EQ(run.window->cnMain->activePage() == run.window->tbFinish, c.installed);
    bool logged = false;
    for (const auto& l : run.logLines()) logged = logged || l.find(c.logged) != std::wstring::npos;
    EXPECT_TRUE(logged);
    if (c.installed) continue;
    // A mismatch is reported as zip_hash_mismatch and ends with the download-failure code.
    EXPECT_NE(run.apiRequests().back().find(L"&reason=zip_hash_mismatch&err=0"), std::wstring::npos);
    EXPECT_EQ(run.app.quits, std::vector<int>{exitcode::kDownloadZipFail});
    EXPECT_TRUE(run.disk.below(L"C:\\Windows\\Temp").empty()) << "the wrong package is deleted";
    EXPECT_FALSE(run.disk.exists(std::wstring(kInstallDir) + L"\\quorix.exe")) << "and never extracted";
  }
}

// The package lives in a folder of the run's own that only administrators
// can open, held open from its first byte through the extraction: another
// program can neither change nor delete it while the download runs, nothing
// is done at its old place in the user's temporary folder, and after the run
// neither the package nor its folder is left, whether the run succeeded or not.
TEST_F(InstallTest, PackageIsHeldInAFolderOfTheRunsOwn) {
  // Run once with a real package and once with bytes that do not extract, since the cleanup must
  // happen either way.
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds);
    TInstallerHarness run;
    run.serveDownload(succeeds ? samplePackage() : std::string("not a zip"));
    run.disk.addFile(L"C:\\Users\\tester\\Documents\\thesis.doc", "years of work");
    // A link at the package's old path in the user's temporary folder points at a user document;
    // writing there would overwrite that document.
    run.disk.addFileLink(kPackagePath, L"C:\\Users\\tester\\Documents\\thesis.doc");
    std::wstring held;
    std::vector<long> otherWrites;
    std::vector<TRemoval> otherDeletes;
    // On each pump while a package file is held open, another program tries to overwrite it and
    // delete it; every attempt is recorded.
    run.app.onPump = [&](int) {
      if (run.diskFiles.heldPaths.empty()) return;
      held = run.diskFiles.heldPaths.front();
      const std::uint8_t evil[] = {'M', 'Z'};
      // writeNewFile returns a status code, non-zero when the write is refused.
      otherWrites.push_back(run.disk.writeNewFile(held, evil));
      otherDeletes.push_back(run.disk.remove(held, false));
    };
    run.start();
    run.clickInstall();
    EXPECT_EQ(run.window->cnMain->activePage() == run.window->tbFinish, succeeds);
    ASSERT_FALSE(held.empty());
    // The held file's folder must lie in the system temporary folder, its name starting with WS,
    // and be registered as administrators-only.
    const std::wstring folder = stripTrailingBackslash(extractFileDir(held));
    EXPECT_TRUE(upperCase(folder).starts_with(L"C:\\WINDOWS\\TEMP\\WS")) << wideToUtf8(folder);
    EXPECT_EQ(extractFileName(held), L"velmora_win.zip");
    EXPECT_EQ(run.disk.privateDirectories.count(upperCase(folder)), 1u) << "administrators only";
    ASSERT_FALSE(otherWrites.empty());
    // Every outside write and delete failed while the file was held.
    for (const long rc : otherWrites) EXPECT_NE(rc, 0);
    for (const TRemoval r : otherDeletes) EXPECT_EQ(r, TRemoval::Failed);
    if (succeeds) {
      EXPECT_EQ(run.disk.content(std::wstring(kInstallDir) + L"\\quorix.exe"), "MZ main program");
    }
    EXPECT_TRUE(run.disk.below(L"C:\\Windows\\Temp").empty()) << "package and folder gone";
    // No file is held open once the run is over.
    EXPECT_TRUE(run.diskFiles.heldPaths.empty());
    EXPECT_EQ(run.disk.content(L"C:\\Users\\tester\\Documents\\thesis.doc"), "years of work");
    // The link at the old path still exists and the document behind it is unchanged.
    EXPECT_TRUE(run.disk.exists(kPackagePath)) << "nothing is done at the old place";
  }
}

// The access list asked for each folder that will hold what runs elevated,
// and the refusal of an existing folder other accounts can write.
TEST_F(InstallTest, FoldersForWhatRunsElevated) {
  // An SDDL access list that, as the case names say, lets other accounts write; set on existing
  // folders to make them unfit for the installation.
  const std::wstring writable = L"O:S-1-5-21-1-2-3-1005D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)";
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    std::function<void(TInstallerHarness&)> arrange;
    const wchar_t* installDir;                  // null: refused
    std::vector<std::wstring> protectedFolders;  // given the protected list
  };
  // Protected lists go only to folders the run creates: each folder of a dir= path, the fallback
  // on a drive root, and folders for a service's program even in the profile. An existing folder
  // is used only when neither it nor the folder above it is writable by others.
  const Case cases[] = {
      {"dir= below C:\\", {L"dir=C:\\Apps"}, [](TInstallerHarness&) {}, L"C:\\Apps\\Velmora",
       {L"C:\\APPS", L"C:\\APPS\\VELMORA"}},
      {"the fallback on a drive's root", {L"dir=D:\\Apps"},
       [](TInstallerHarness& h) {
         // C: and D: are too small, so the run moves to E:; D:\APPS and D:\APPS\VELMORA still got
         // the protected list before the move.
         h.disk.freeBytes[L"C:"] = h.disk.freeBytes[L"D:"] = 10ull << 20;
         h.disk.freeBytes[L"E:"] = 300ull << 20;
       },
       L"E:\\Velmora", {L"D:\\APPS", L"D:\\APPS\\VELMORA", L"E:\\VELMORA"}},
      {"the default in the profile", {}, [](TInstallerHarness&) {}, kInstallDir, {}},
      {"a service's folder, even in the profile", {},
       [](TInstallerHarness& h) {
         h.setConfig(configJson("\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"VSvc\","
                                "\"ServiceExeFileName\":\"svc.exe\",\"MainProgPath\":\"\\\\plugins\\\\\""));
       },
       kInstallDir, {upperCase(kInstallDir), upperCase(kInstallDir) + L"\\PLUGINS"}},
      {"an existing folder others can write", {L"dir=D:\\Tools"},
       [&](TInstallerHarness& h) {
         h.disk.addDirectory(L"D:\\Tools\\Velmora");
         // existingAccess is keyed by the uppercased path.
         h.disk.existingAccess[L"D:\\TOOLS\\VELMORA"] = writable;
       },
       nullptr, {}},
      {"an existing folder above it others can rename", {L"dir=D:\\Tools"},
       [&](TInstallerHarness& h) {
         h.disk.addDirectory(L"D:\\Tools\\Velmora");
         // Only the parent D:\Tools is writable by others, which is enough to refuse the folder
         // below it.
         h.disk.existingAccess[L"D:\\TOOLS"] = writable;
       },
       nullptr, {}},
      {"an existing folder only administrators can write", {L"dir=D:\\Tools"},
       [](TInstallerHarness& h) { h.disk.addDirectory(L"D:\\Tools\\Velmora"); }, L"D:\\Tools\\Velmora", {}},
  };
  for (const auto& c : cases) {
    for (const bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (silent ? " (silent)" : ""));
      TInstallerHarness run;
      run.serveDownload(samplePackage());
      c.arrange(run);
      std::vector<std::wstring> args = c.args;
      if (silent) args.push_back(L"/s");
      run.start(args);
      if (silent) run.fireAutoInstallTimer();
      else run.clickInstall();
      std::vector<std::wstring> given;
      // Collect only folders that received exactly the protected list, uppercased as the harness
      // stores them.
      for (const auto& [folder, sddl] : run.disk.accessLists)
        if (sddl == kProtectedFolderAccess) given.push_back(folder);
      EXPECT_EQ(given, c.protectedFolders);
      if (c.installDir) {
        EXPECT_EQ(run.window->state().FTargetDir, c.installDir);
        EXPECT_TRUE(run.disk.fileExists(std::wstring(c.installDir) + L"\\quorix.exe"));
        continue;
      }
      EXPECT_EQ(run.window->state().exitCode, exitcode::kUnsafeFolder);
      EXPECT_EQ(run.app.quits.front(), exitcode::kUnsafeFolder);
      EXPECT_EQ(run.dialogMessages(), silent ? std::vector<std::wstring>{} : std::vector<std::wstring>{kMsgUnsafeFolder});
      // A refused folder stops the run before any address request or install report.
      for (const auto& path : run.apiPaths())
        EXPECT_TRUE(path != api::kPathSoftDown && path != api::kPathInstall && path != api::kPathInstallFail)
            << "nothing asked, nothing reported: " << wideToUtf8(path);
      EXPECT_FALSE(run.disk.exists(L"D:\\Tools\\Velmora\\quorix.exe"));
      bool logged = false;
      for (const auto& l : run.logLines()) logged = logged || l.find(L"is not used for the installation") != std::wstring::npos;
      EXPECT_TRUE(logged);
    }
  }
}

// Joins log lines with newlines so a phrase can be searched across the whole log.
std::wstring allLines(const std::vector<std::wstring>& lines) {
  std::wstring all;
  for (const auto& l : lines) all += l + L"\n";
  return all;
}

// A program that carries package keys installs only what the vendor signed
// for it: a refused answer ends the run before anything is downloaded, and
// what is downloaded must be what was signed.
TEST_F(InstallTest, SignedPackages) {
  const std::string package = samplePackage();
  const std::string other = makePackage({{"quorix.exe", "MZ not the vendor's"}});
  TSha256 sha;
  sha.update(reinterpret_cast<const std::uint8_t*>(other.data()), other.size());
  // Digest of the other package, so an answer can name its right hash without a signature.
  const std::string otherSha256 = wideToUtf8(toHex(sha.finish()));
  // reason null means the package installs; logged is a phrase the log must contain; downloaded
  // says whether the package URL was requested at all.
  struct Case {
    const char* name;
    std::function<void(TInstallerHarness&)> arrange;
    const wchar_t* reason;  // null: installed
    std::wstring logged;
    bool downloaded;
  };
  const Case cases[] = {
      {"signed with the program's key",
       [&](TInstallerHarness& h) {
         // stampPackageKeys gives the program the test signer keys with the listed indices;
         // serveSignedDownload signs the answer with the given signer index.
         h.stampPackageKeys({0});
         h.serveSignedDownload(package, 0);
       },
       nullptr, L"package signed with key " + keyId(testSigner(0).publicKey()) + L": version 3.1.0", true},
      {"signed with the second of two keys",
       [&](TInstallerHarness& h) {
         h.stampPackageKeys({0, 1});
         h.serveSignedDownload(package, 1);
       },
       nullptr, L"package signed with key " + keyId(testSigner(1).publicKey()), true},
      {"a program without keys takes an unsigned answer", [&](TInstallerHarness& h) { h.serveDownload(package); },
       nullptr, L"install: package not signed", true},
      {"a program without keys takes a signed one as it always did",
       [&](TInstallerHarness& h) { h.serveSignedDownload(package, 2); }, nullptr, L"install: package not signed", true},
      {"another package with its right hash but no signature",
       [&](TInstallerHarness& h) {
         h.stampPackageKeys({0});
         // The hash is right for what is served, but a program with keys still demands a
         // signature, so nothing is downloaded.
         h.answerSoftDown(R"({"code":0,"data":{"url":")" + wideToUtf8(kPackageUrl) + R"(","ver":"3.1.0","sha256":")" +
                          otherSha256 + R"("}})");
         h.download->answer(kPackageUrl, {true, 200, other});
       },
       reason::kZipSignatureInvalid, L"package signature refused: the answer carries no \"signature\"", false},
      {"signed with a key the program does not carry",
       [&](TInstallerHarness& h) {
         h.stampPackageKeys({0, 1});
         // Signer 2 is not among the stamped keys 0 and 1.
         h.serveSignedDownload(package, 2);
       },
       reason::kZipSignatureInvalid, L"verifies under none of the 2 package keys", false},
      {"signed for another product",
       [&](TInstallerHarness& h) {
         h.stampPackageKeys({0});
         // The signature covers another product id, so it verifies under none of the keys for
         // velmora_win.
         h.serveSignedDownload(package, 0, "3.1.0", L"other_win");
       },
       reason::kZipSignatureInvalid, L"verifies under none of the 1 package keys for \"velmora_win\"", false},
      {"the signed values, another package served",
       [&](TInstallerHarness& h) {
         h.stampPackageKeys({0});
         // The signed values describe package while other is served; the download happens and the
         // digest check refuses it.
         h.serveSignedDownload(other, 0, "3.1.0", L"velmora_win", &package);
       },
       reason::kZipHashMismatch, L"were expected", true},
      {"keys the program cannot read",
       [&](TInstallerHarness& h) {
         // A PACKAGEKEYS resource framed as a PEM public key but holding no usable key; the
         // program refuses instead of installing unsigned.
         h.resources.addText(L"PACKAGEKEYS", L"FILE", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
         h.serveSignedDownload(package, 0);
       },
       reason::kZipSignatureInvalid, L"package keys unusable: not an ECDSA P-256 public key", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInstallerHarness run;
    c.arrange(run);
    run.start({L"/s"});
    run.fireAutoInstallTimer();
    const std::wstring log = allLines(run.logLines());
    EXPECT_NE(log.find(c.logged), std::wstring::npos) << wideToUtf8(log);
    // Signature refusals come before the download; only the hash mismatch downloads.
    EXPECT_EQ(run.download->requests().size(), c.downloaded ? 1u : 0u);
    if (!c.reason) {
      EXPECT_EQ(run.disk.content(std::wstring(kInstallDir) + L"\\quorix.exe"), "MZ main program");
      EXPECT_EQ(run.window->state().exitCode, exitcode::kSuccess);
      continue;
    }
    EXPECT_FALSE(run.disk.exists(std::wstring(kInstallDir) + L"\\quorix.exe")) << "nothing extracted";
    // Nothing remains at the package path after a refusal.
    EXPECT_FALSE(run.disk.exists(kPackagePath)) << "nothing left of a refused package";
    // Every refusal here ends with kDownloadZipFail, whatever its reason.
    EXPECT_EQ(run.window->state().exitCode, exitcode::kDownloadZipFail);
    const auto requests = run.apiRequests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const std::wstring& r) {
      return r.find(L"&reason=" + std::wstring(c.reason) + L"&err=0") != std::wstring::npos;
    }));
  }
}

// Windows XP has no CNG: a program with keys installs nothing there, and says why.
TEST_F(InstallTest, NoVerifierNoSignedPackage) {
  // A verifier that reports itself unavailable; its verify would accept anything, so the refusal
  // has to come from available().
  class TUnavailable final : public ISignatureVerifier {
  public:
    bool verify(const TPublicKey&, std::span<const std::uint8_t>, std::span<const std::uint8_t>) override { return true; }
    bool available() override { return false; }
  };
  h.stampPackageKeys({0});
  h.serveSignedDownload(samplePackage(), 0);
  h.start();
  // Swapped in after start and before the click, so the verifier is taken when the installation
  // runs.
  h.platform->signatures = std::make_shared<TUnavailable>();
  h.clickInstall();
  EXPECT_NE(allLines(h.logLines()).find(L"package signature cannot be checked"), std::wstring::npos);
  // No download is attempted.
  EXPECT_TRUE(h.download->requests().empty());
  EXPECT_EQ(h.window->state().exitCode, exitcode::kDownloadZipFail);
}

// The replay check: a validly signed package must not be older than the
// product this machine has, unless the configuration allows downgrades.
TEST_F(InstallTest, SignedVersionAgainstTheInstalledOne) {
  struct Case {
    const wchar_t* installed;  // DisplayVersion of the uninstall entry; null: none
    const char* version;       // the signed one
    bool allowDowngrade;
    // Whether package keys are stamped into the program.
    bool keys;
    bool installs;
    const wchar_t* logged;
  };
  // Versions compare as dotted numbers part by part: 3.10 is newer than 3.9 though it sorts lower
  // as text, and 3.1 is older than 3.1.0.1. An installed version that is not dotted numbers is not
  // compared, and without keys no comparison is made.
  const Case cases[] = {
      {nullptr, "1.0", false, true, true, L"package signed with key"},
      {L"3.1.0", "3.1.0", false, true, true, L"package signed with key"},
      {L"3.9", "3.10", false, true, true, L"package signed with key"},
      {L"3.1.0", "3.0.9", false, true, false,
       L"package version 3.0.9 is older than the installed version 3.1.0; refused (the configuration does not set "
       L"AllowDowngrade)"},
      {L"3.1.0.1", "3.1", false, true, false, L"older than the installed version 3.1.0.1"},
      {L"3.1.0", "3.0.9", true, true, true, L"package version 3.0.9 is older than the installed version 3.1.0; allowed by AllowDowngrade"},
      {L"3.1.0 beta", "1.0", false, true, true, L"installed version \"3.1.0 beta\" is not dotted numbers; not compared"},
      {L"3.1.0", "1.0", false, false, true, L"package not signed"},  // without keys, as it always was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.allowDowngrade ? " allowed" : "") + (c.keys ? "" : " no keys"));
    TInstallerHarness run;
    if (c.keys) run.stampPackageKeys({0});
    if (c.installed)
      run.registry.setString(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), kValDisplayVersion, c.installed);
    // AllowDowngrade in the configuration turns the refusal into a logged allowance.
    if (c.allowDowngrade) run.setConfig(configJson("\"AllowDowngrade\":true"));
    // Without "ver": the signed "version" stands for it.
    run.serveSignedDownload(samplePackage(), 0, c.version, L"velmora_win", nullptr, false);
    run.start({L"/s"});
    run.fireAutoInstallTimer();
    const std::wstring log = allLines(run.logLines());
    EXPECT_NE(log.find(c.logged), std::wstring::npos) << wideToUtf8(log);
    if (c.installs) {
      // The uninstall entry and the last report both carry the signed version.
      EXPECT_EQ(run.uninstallValue(kValDisplayVersion), utf8ToWide(c.version));
      EXPECT_NE(run.apiRequests().back().find(L"curr_ver=" + utf8ToWide(c.version) + L"&"), std::wstring::npos)
          << "reports carry the signed version";
      continue;
    }
    EXPECT_TRUE(run.download->requests().empty());
    // The installed DisplayVersion stays as it was.
    EXPECT_EQ(run.uninstallValue(kValDisplayVersion), c.installed) << "the installed product stays";
    EXPECT_EQ(run.window->state().exitCode, exitcode::kDownloadZipFail);
    const auto requests = run.apiRequests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::wstring& r) {
      return r.find(L"&reason=zip_version_older&err=0") != std::wstring::npos;
    }));
  }
}

TEST_F(InstallTest, FirewallErrorsDoNotStopTheInstallation) {
  h.serveDownload(samplePackage());
  // Opening the firewall fails with this text; the run goes on without the rule.
  h.firewall.openError = L"The firewall service is not running";
  h.start();
  h.clickInstall();
  EXPECT_EQ(h.window->cnMain->activePage(), h.window->tbFinish);
  EXPECT_EQ(h.processes.launches.size(), 2u);  // the after-install script and the product
}

TEST_F(InstallTest, EmptyVersionRemovesDisplayVersion) {
  // The address answer carries an empty version.
  h.serveDownload(samplePackage(), kPackageUrl, "");
  h.start();
  h.clickInstall();
  EXPECT_TRUE(h.hasUninstallValue(L"DisplayName"));
  // An empty version deletes DisplayVersion rather than writing an empty value, and the
  // configuration's Version becomes empty too.
  EXPECT_FALSE(h.hasUninstallValue(L"DisplayVersion"));
  EXPECT_EQ(h.window->config()->Version, L"");
}

TEST_F(InstallTest, StartAsDesktopUser) {
  // A failed shell start reports the system's error code (here 1155, no
  // program for the file), not the shell's result value.
  struct Case { long launchError; std::intptr_t shellResult; bool fails; };
  // launchError 0 starts through the desktop user's token; otherwise the shell start is tried and
  // its result decides. Results 2 and 32 fail while 42 and 600 succeed, the platform's rule that
  // shell results of 32 or less are errors.
  for (const Case c : {Case{0, 42, false}, Case{5, 42, false}, Case{5, 2, true}, Case{5, 32, true}, Case{5, 600, false}}) {
    TInstallerHarness run;
    run.setConfig(configJson("\"RunAsAdmin\":false"));
    run.serveDownload(samplePackage());
    // An Explorer.exe process whose token the product is started with.
    run.processes.addProcess(L"Explorer.exe");
    run.processes.launchError = c.launchError;
    run.shell.executeResult = c.shellResult;
    // The error code reported when the shell start fails.
    run.shell.executeError = 1155;
    run.start();
    run.clickInstall();
    // Trace value such as 5032 for launch error 5 and shell result 32.
    SCOPED_TRACE(c.launchError * 1000 + c.shellResult);
    ASSERT_FALSE(run.processes.launches.empty());
    const auto& launch = run.processes.launches.back();
    // The product is first tried with a token taken from another process, without the empty quoted
    // argument used under the installer's rights.
    EXPECT_EQ(launch.kind, fakes::FakeProcesses::LaunchKind::Token);
    EXPECT_NE(launch.tokenSourcePid, fakes::FakeProcesses::kOwnPid) << "the desktop user's token, not ours";
    EXPECT_EQ(launch.start.commandLine, L"\"" + std::wstring(kInstallDir) + L"\\quorix.exe\"");
    // The shell start is used only when the token start fails.
    const bool fellBack = c.launchError != 0;
    EXPECT_EQ(!run.shell.executes.empty() && run.shell.executes.back().file == std::wstring(kInstallDir) + L"\\quorix.exe",
              fellBack);
    // A failure is reported with the system error 1155, not the shell result.
    const bool reported = run.apiRequests().back().find(L"reason=run_exe_failed&err=1155&") != std::wstring::npos;
    EXPECT_EQ(reported, c.fails);
    const std::vector<std::wstring> shown = c.fails ? std::vector<std::wstring>{kMsgInstallFailed, kMsgStartFailed}
                                                    : std::vector<std::wstring>{};
    EXPECT_EQ(run.dialogMessages(), shown);
  }
}

TEST_F(InstallTest, StartRetriedUntilItWorks) {
  h.serveDownload(samplePackage());
  // Every start fails with 2 until the second retry question.
  h.processes.launchError = 2;
  h.dialogAnswers = {ui::kModalResultOk, ui::kModalResultOk};
  int questions = 0;
  // Each retry question is answered OK; on the second one, starts begin to succeed.
  h.windows.whileModal = [&](ui::TForm& form) {
    if (++questions == 2) h.processes.launchError = 0;
    form.setModalResult(ui::kModalResultOk);
  };
  h.start();
  h.clickInstall();
  EXPECT_EQ(questions, 2);
  // Failed starts are recorded too: the script, two failed product starts and the third that
  // works.
  EXPECT_EQ(h.processes.launches.size(), 4u);  // the after-install script, then the product three times
  // A start that finally works sends no install_fail report.
  for (const auto& r : h.apiRequests()) EXPECT_EQ(r.find(L"install_fail"), std::wstring::npos);
}

// A value of the uninstall entry that cannot be written shows its status code
// with the window; a silent run has nobody to answer the box and logs it.
TEST_F(InstallTest, UninstallEntryStatusCodesOnlyLoggedWhenSilent) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    // Writing the uninstall key is denied; the logged status is 5.
    run.registry.denyAccess(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"));
    run.start(silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    if (silent) run.fireAutoInstallTimer();
    else run.clickInstall();
    // A box appears only with the window.
    EXPECT_EQ(run.boxes.shown.empty(), silent);
    bool logged = false;
    for (const auto& l : run.logLines()) logged = logged || l.ends_with(L": 5");
    EXPECT_TRUE(logged) << "access denied, in the log";
    // A value that cannot be written does not stop the installation.
    EXPECT_EQ(run.window->cnMain->activePage(), run.window->tbFinish);
  }
}

TEST_F(InstallTest, RegistrationErrorIsShownOrLogged) {
  for (const bool silent : {false, true}) {
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    // Creating shortcuts fails with this text, which becomes the message shown and ends the run
    // with kRegistrationError.
    run.shell.linkObjectError = L"Class not registered";
    run.start(silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    if (silent) run.fireAutoInstallTimer();
    else run.clickInstall();
    EXPECT_EQ(run.window->state().exitCode, exitcode::kRegistrationError);
    EXPECT_EQ(run.dialogMessages(), silent ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"Class not registered"});
    // The window stays on the progress page, the close button comes back, and the product is never
    // started.
    EXPECT_EQ(run.window->cnMain->activePage(), run.window->tbProcess);
    EXPECT_TRUE(run.window->imgbtnClose->visible()) << "the guard restores the buttons";
    EXPECT_TRUE(run.processes.launches.empty());
  }
}

TEST_F(InstallTest, CloseButton) {
  // The close button, and a close request from outside (Alt+F4, the taskbar): both ask first.
  for (const bool fromOutside : {false, true}) {
    SCOPED_TRACE(fromOutside);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    TFrmCommInst& w = run.start();
    // Both ways of closing go through the same question.
    const auto close = [&] { fromOutside ? w.requestClose() : w.imgbtnClose->click(); };
    // Cancel keeps the window: no quit, and the form host is not hidden.
    run.dialogAnswers = {ui::kModalResultCancel};
    close();
    EXPECT_EQ(run.dialogMessages(), std::vector<std::wstring>{maintext::kMsgConfirmQuit});
    EXPECT_TRUE(run.app.quits.empty()) << "no: the window stays";
    EXPECT_FALSE(w.host() && static_cast<fakes::FakeFormHost*>(w.host())->hidden);
    // OK quits with kCancelled and reports install_end.
    run.dialogAnswers = {ui::kModalResultOk};
    close();
    EXPECT_EQ(run.app.quits, std::vector<int>{exitcode::kCancelled});
    EXPECT_NE(run.apiRequests().back().find(L"event_id=install_end"), std::wstring::npos);
  }
}

// Where a close request meets the running installation.
enum class TCloseAt { DownloadStart, Extraction, AfterRegistration };

// A close request while the installation runs: the exit question; yes stops it
// at its next step boundary with nothing registered, no goes on; a silent run
// has nobody to ask and stops. Once registration has begun it runs to its end.
TEST_F(InstallTest, CloseRequestDuringTheInstallation) {
  // at says where the close request is made; answer is the reply to the exit question; asked says
  // whether the question appears; stops says whether the run ends cancelled.
  struct Case {
    const char* name;
    TCloseAt at;
    bool silent;
    int answer;
    bool asked;
    bool stops;
  };
  const Case cases[] = {
      {"during the download, yes", TCloseAt::DownloadStart, false, ui::kModalResultOk, true, true},
      {"during the download, no", TCloseAt::DownloadStart, false, ui::kModalResultCancel, true, false},
      {"during the download, silent", TCloseAt::DownloadStart, true, 0, false, true},
      {"during the extraction, yes", TCloseAt::Extraction, false, ui::kModalResultOk, true, true},
      {"after registration began", TCloseAt::AfterRegistration, false, ui::kModalResultOk, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    run.dialogAnswers = {c.answer};
    TFrmCommInst& w = run.start(c.silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    // Disk snapshot after start and before any installation work; comparing it at the end shows a
    // stopped run undoes its extraction and removes the package.
    const std::string disk = run.disk.snapshot();
    bool requested = false;
    // Makes at most one close request per run, at the first moment its trigger holds.
    const auto closeOnce = [&](bool now) {
      if (!now || requested) return;
      requested = true;
      w.requestClose();
    };
    run.app.onPump = [&](int) {
      // FTmpWorkCountMax above zero marks that the download has begun; registrationBegun marks the
      // point after which the run no longer stops.
      closeOnce((c.at == TCloseAt::DownloadStart && w.state().FTmpWorkCountMax > 0) ||
                (c.at == TCloseAt::AfterRegistration && w.state().registrationBegun));
    };
    // The extraction trigger fires from messages dispatched during extraction.
    run.extractionMessages.onDispatch = [&](int) { closeOnce(c.at == TCloseAt::Extraction); };
    if (c.silent) run.fireAutoInstallTimer();
    else run.clickInstall();

    ASSERT_TRUE(requested);
    EXPECT_EQ(run.dialogMessages(), c.asked ? std::vector<std::wstring>{maintext::kMsgConfirmQuit}
                                            : std::vector<std::wstring>{});
    const auto requests = run.apiRequests();
    // A cancel is never reported as a failure.
    for (const auto& r : requests) EXPECT_FALSE(r.starts_with(api::kPathInstallFail)) << narrow(r);
    if (!c.stops) {
      EXPECT_EQ(w.cnMain->activePage(), w.tbFinish);
      ASSERT_EQ(run.processes.launches.size(), 2u) << "the after-install script, then the product";
      EXPECT_NE(run.processes.launches.back().start.commandLine.find(L"quorix.exe"), std::wstring::npos);
      EXPECT_EQ(w.state().exitCode, exitcode::kSuccess);
      continue;
    }
    EXPECT_EQ(w.state().exitCode, exitcode::kCancelled);
    EXPECT_EQ(run.app.quits.front(), exitcode::kCancelled);
    EXPECT_NE(requests.back().find(L"event_id=install_end"), std::wstring::npos) << "the cancel is reported";
    EXPECT_FALSE(run.hasUninstallValue(L"DisplayName")) << "nothing registered";
    EXPECT_FALSE(run.disk.exists(std::wstring(kInstallDir) + L"\\unin.exe"));
    EXPECT_FALSE(run.disk.exists(L"C:\\Users\\tester\\Desktop\\Velmora.lnk"));
    EXPECT_TRUE(run.processes.launches.empty()) << "the product is not started";
    // What came out before the stop is gone again, and so is the package.
    EXPECT_EQ(run.disk.snapshot(), disk);
  }
}

// Windows asks whether the session may end: not while a workflow runs.
TEST_F(InstallTest, SessionEndWaitsForTheInstallation) {
  h.serveDownload(samplePackage());
  TFrmCommInst& w = h.start();
  // An empty answer lets the session end.
  EXPECT_EQ(w.queryEndSession(), L"") << "on the install page";
  std::vector<std::wstring> during;
  // Records the answer on every pump during the installation.
  h.app.onPump = [&](int) { during.push_back(w.queryEndSession()); };
  h.clickInstall();
  ASSERT_FALSE(during.empty());
  // While running, the answer is the installing text, which holds off the end of the session.
  EXPECT_EQ(during.front(), maintext::kInstalling);
  EXPECT_EQ(w.queryEndSession(), L"") << "on the finish page";
}

// An exception that escapes a handler is logged and ends the run with the code
// of what was under way; a running installation stops at its next step.
TEST_F(InstallTest, ErrorEscapingAHandlerEndsTheRun) {
  for (const bool duringInstallation : {false, true}) {
    SCOPED_TRACE(duringInstallation);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    TFrmCommInst& w = run.start();
    if (duringInstallation) {
      run.app.onPump = [&](int) {
        // Raised once the download has begun; the cancelRequested check limits the calls to pumps
        // before a stop has been requested.
        if (w.state().FTmpWorkCountMax > 0 && !w.state().cancelRequested) w.unexpectedError(L"std::bad_alloc");
      };
      run.clickInstall();
    } else {
      w.unexpectedError(L"std::bad_alloc");
    }
    // During the installation the run ends with kRegistrationError, before it with kStartupError.
    const int code = duringInstallation ? exitcode::kRegistrationError : exitcode::kStartupError;
    EXPECT_EQ(run.app.quits.front(), code);
    EXPECT_EQ(w.state().exitCode, code);
    EXPECT_FALSE(run.hasUninstallValue(L"DisplayName"));
    bool logged = false;
    // The log line ends with the error text.
    for (const auto& l : run.logLines()) logged = logged || l.ends_with(L"error: std::bad_alloc");
    EXPECT_TRUE(logged);
  }
}

// The install path, typed or given with dir=: refused in the window (the path
// row says why, the install button waits), ended with its own code silently.
TEST_F(InstallTest, InstallPathIsChecked) {
  struct Case { std::wstring path; const wchar_t* why; };
  // 253 characters in all, over the length the check allows.
  const std::wstring longPath = L"D:\\" + std::wstring(250, L'x');
  const Case cases[] = {
      {L"", pathtext::kEmpty},
      {L"Apps\\Velmora", pathtext::kRelative},
      {L"D:\\", pathtext::kBareDrive},
      {longPath, pathtext::kTooLong},
      {L"D:\\Apps\\Velmora", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.path));
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    TFrmCommInst& w = run.start();
    // Setting the text validates at once: the error label and the install button follow each edit.
    w.edtPath->setText(c.path);
    EXPECT_EQ(w.lblPathError->visible(), c.why != nullptr);
    EXPECT_EQ(w.lblPathError->caption(), c.why ? c.why : L"");
    EXPECT_EQ(w.btnInstall->enabled(), c.why == nullptr);
  }
  // Typed right again, the button is back.
  TFrmCommInst& w = h.start();
  // A relative path disables the button; the next valid path enables it again.
  w.edtPath->setText(L"Velmora");
  w.edtPath->setText(L"D:\\Velmora");
  EXPECT_TRUE(w.btnInstall->enabled());

  // Given on the command line: never created; silently the run ends with its code.
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    TInstallerHarness run;
    run.serveDownload(samplePackage());
    std::vector<std::wstring> args{L"dir=Apps"};
    if (silent) args.push_back(L"/s");
    TFrmCommInst& started = run.start(args);
    // disk.resolve gives the absolute path a relative dir= would mean, and no folder is created
    // there.
    EXPECT_FALSE(run.disk.directoryExists(run.disk.resolve(L"Apps\\Velmora")));
    if (!silent) {
      // With the window, the path row is shown and Install stays disabled.
      EXPECT_TRUE(started.state().FImgDown) << "the path row is shown";
      EXPECT_FALSE(started.btnInstall->enabled());
      continue;
    }
    run.fireAutoInstallTimer();
    EXPECT_EQ(run.app.quits.front(), exitcode::kInvalidInstallPath);
    for (const auto& path : run.apiPaths()) EXPECT_NE(path, api::kPathInstall) << "the installation never began";
    EXPECT_TRUE(run.dialogs.empty());
  }
}

TEST_F(InstallTest, ShareGetsItsFreeSpaceChecked) {
  h.serveDownload(samplePackage());
  // The share has 100 MB, under 200, so the run moves to a fallback on a drive with room; the
  // share's root is looked up uppercased with a trailing backslash.
  h.disk.freeBytes[L"\\\\NAS\\APPS\\"] = 100ull << 20;
  TFrmCommInst& w = h.start({L"dir=\\\\nas\\apps"});
  h.clickInstall();
  EXPECT_EQ(w.state().FTargetDir, L"C:\\Velmora") << "too little room on the share: moved to a drive with room";
  EXPECT_TRUE(h.disk.fileExists(L"C:\\Velmora\\quorix.exe"));
}

TEST_F(InstallTest, FinishOpensTheWebsiteWithPlaceholders) {
  // [VERSION] becomes the installed version, and both [From] and [from] become the source abc.
  h.setConfig(configJson("\"OpenWebsiteAfterInstall\":\"http://www.test/thanks?v=[VERSION]&f=[From]&g=[from]\""));
  h.serveDownload(samplePackage());
  TFrmCommInst& w = h.start();
  h.clickInstall();
  w.imgbtnClose->click();  // after success the close button acts as the finish button
  ASSERT_FALSE(h.shell.executes.empty());
  EXPECT_EQ(h.shell.executes.back().file, L"http://www.test/thanks?v=3.1.0&f=abc&g=abc");
  // The page is opened maximized.
  EXPECT_EQ(h.shell.executes.back().show, kSwShowMaximized);
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
}

TEST_F(InstallTest, ContactLinkOpensCustomerService) {
  TFrmCommInst& w = h.start();
  // The contact label opens the customer-service page directly.
  w.lblContact->click();
  EXPECT_EQ(h.urls.opened, std::vector<std::wstring>{csPage()});
}

TEST(DownloadProgress, BarAndStatus) {
  // Extraction fills 80 to 95 linearly: 80 + 15 * 50 / 100 = 87.5, set as 87.
  EXPECT_EQ(extractionBarPosition(0), 80);
  EXPECT_EQ(extractionBarPosition(50), 87);
  EXPECT_EQ(extractionBarPosition(100), 95);
  // Sizes in MB of 2^20 bytes with one decimal: 12900000 / 1048576 gives 12.3, 157286400 gives
  // 150.0, and 2621440 per second gives 2.5 MB/s.
  EXPECT_EQ(downloadStatusText(12900000, 157286400, 2621440),
            L"\u6B63\u5728\u4E0B\u8F7D 12.3 / 150.0 MB\uFF0C2.5 MB/s");
  // With a total of 0 only the downloaded size and the speed appear.
  EXPECT_EQ(downloadStatusText(3 << 20, 0, 1 << 20), L"\u6B63\u5728\u4E0B\u8F7D 3.0 MB\uFF0C1.0 MB/s");
}

TEST(DownloadProgress, NoLengthAndHugePackages) {
  TInstallerHarness h;
  h.serveDownload(samplePackage());
  // The fourth field false makes the answer announce no length, yet the package still installs.
  fakes::FakeHttpTransport::Answer chunked{true, 200, samplePackage(), false};
  h.download->answer(kPackageUrl, chunked);
  h.start();
  h.clickInstall();
  EXPECT_EQ(h.window->cnMain->activePage(), h.window->tbFinish) << "no announced length: still installed";
  // Past 2 GiB and 4 GiB the bar stays in its range.
  for (const std::int64_t total : {std::int64_t(3) << 30, std::int64_t(5) << 30}) {
    h.window->state();
    // The download fills 10 to 80: half of 3 GiB or 5 GiB gives 10 + 70 / 2 = 45 and the whole
    // gives 80, even for totals past 32-bit sizes.
    EXPECT_EQ(downloadBarPosition(total / 2, total), 45);
    EXPECT_EQ(downloadBarPosition(total, total), 80);
  }
}

}  // namespace
}  // namespace ws::testing
