/*
 * Runs one uninstallation. run shows the progress page, moves the uninstall bar in timed steps
 * before and after unregisterSoftware, then shows the finish page. unregisterSoftware performs the
 * removal steps in a fixed order and adds to leftBehind_ whatever it meant to delete but found
 * still there; a nonzero total sets the incomplete exit code. Folders are emptied only after
 * mayEmpty asks the injected TFolderRefusal. The install directory is handled one of three ways,
 * chosen by its install record and by entryNamesFolder_.
 */
#include "controller/UninstallWorkflow.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Folders.h"
#include "common/TextHelpers.h"
#include "controller/InstallRecord.h"
#include "controller/InstallSteps.h"
#include "system/Processes.h"
#include "system/RegistryRecords.h"
#include "system/Services.h"
#include "system/ShellFiles.h"

namespace ws {
namespace {

constexpr unsigned kStepPauseMs = 3;
constexpr unsigned kClosingPauseMs = 5;
constexpr unsigned kRunEndPauseMs = 100;
// The bar goes 0 to 30 before the removal, 31 to 80 after it, then 80 to 100 at the slower closing
// pause. For example, 31 positions at 3 ms each take about 93 ms, plus the 100 ms pause runBar
// adds at the end.
constexpr int kBarBeforeSteps = 30;
constexpr int kBarAfterSteps = 80;

}  // namespace

TUninstallWorkflow::TUninstallWorkflow(TInstallerPlatform& platform, const TConfigFile& config,
                                       TInstallerState& state, TServiceObjects& objects, IInstallerWindow& window,
                                       TInstallLog& log, TFolderRefusal folderCheck)
    : p_(platform), config_(config), state_(state), objects_(objects), window_(window), log_(log),
      folderCheck_(std::move(folderCheck)) {}

void TUninstallWorkflow::run() {
  // The guard is given setUninstallRunning; while the uninstallation is marked running, the form
  // ignores close requests and disables its close button.
  TRunningGuard guard(window_, &IInstallerWindow::setUninstallRunning);  // 1
  // The uninstaller runs from the install directory, so its own folder becomes the target; later
  // paths append their own backslash, hence the strip.
  state_.FTargetDir = stripTrailingBackslash(state_.ownDir);          // 2
  log_.line(L"uninstall: started in " + state_.FTargetDir);
  window_.showPage(TInstallerPage::UninProcess);                      // 3
  p_.clock.sleep(kRunEndPauseMs);
  runBar(0, kBarBeforeSteps, kStepPauseMs);                           // 4
  // The bar stands still during the whole removal; the window is pumped only by runBar and by the
  // after-uninstall script's wait.
  unregisterSoftware();                                               // 5
  runBar(kBarBeforeSteps + 1, kBarAfterSteps, kStepPauseMs);          // 6
  runBar(kBarAfterSteps, 100, kClosingPauseMs);
  window_.showPage(TInstallerPage::UninFinish);                       // 7
  log_.line(L"uninstall: finished");
}

void TUninstallWorkflow::runBar(int from, int to, unsigned pauseMs) {
  for (int v = from; v <= to; ++v) {
    window_.setUninstallProgress(v);
    window_.processMessages();
    p_.clock.sleep(pauseMs);
  }
  p_.clock.sleep(kRunEndPauseMs);
}

void TUninstallWorkflow::unregisterSoftware() {
  const TConfigFile& c = config_;
  // Computed before anything is removed; both the start-up value and the shortcuts are matched
  // against this path.
  const std::wstring mainProg = getMainProgPath(c, state_.FTargetDir);
  // Runs before any registry entry is deleted, so the installed version can still be read.
  reportUninstall();                                                  // 1
  // Must be read before deleteUninstallEntry below; once the entry is gone, deleteInstallDirectory
  // could not tell whether it named this folder.
  entryNamesFolder_ = uninstallEntryNamesFolder(p_.registry, c.SoftId, state_.FTargetDir);
  deleteUninstallEntry(p_.registry, c.SoftId);                        // 2
  log_.line(L"uninstall: entry HKLM\\" + uninstallKeyPath(c.SoftId) + L" deleted");
  undoStartWithWindows(mainProg);                                     // 3
  runAfterUninstallScript();                                          // 4
  // False means some matching process could not be ended; the removal goes on regardless and only
  // the log records it.
  const bool ended = killProcessesByName(p_.processes, c.MainProg);   // 5
  log_.line(L"uninstall: running " + c.MainProg + (ended ? L" ended (if any)" : L" could not all be ended"));
  // For each configured shortcut name, both the desktop shortcut and the programs-menu shortcut
  // are removed.
  for (const std::wstring& name : c.shortcutNames()) {
    deleteDesktopShortcut(p_.shell, p_.files, mainProg, name);                         // 6
    deleteProgramsShortcut(p_.shell, p_.files, mainProg, c.ProgramDirName, name);    // 7
  }
  log_.line(L"uninstall: shortcuts " + c.ShortcutName + L" deleted");
  deleteDataFolder();                                                 // 8
  deleteInstallDirectory();                                           // 9
  // Removing the folder itself. A failure here is not counted, because what stayed inside was
  // already counted by the steps above.
  if (p_.files.removeDirectory(state_.FTargetDir))                    // 10
    log_.line(L"uninstall: " + state_.FTargetDir + L" removed");
  // Only leftovers change the exit code; a clean run leaves it as it was.
  if (leftBehind_ == 0) return;
  log_.line(L"uninstall: " + std::to_wstring(leftBehind_) + L" entries meant to go are still there");
  state_.decideExitCode(exitcode::kUninstallIncomplete);
}

void TUninstallWorkflow::reportUninstall() {
  const std::wstring version = readInstalledVersion(p_.registry, config_.SoftId);
  // With no recorded version there is nothing to report, and no call reaches the API.
  if (version.empty()) {
    log_.line(L"uninstall: no installed version recorded; nothing reported");
    return;
  }
  objects_.api->ReportUninstall(version);
}

void TUninstallWorkflow::undoStartWithWindows(const std::wstring& mainProg) {
  const TConfigFile& c = config_;
  if (!c.RunAtStartup) return;
  // Without a service, start with Windows is a registry value named by SoftId, and it is removed
  // here.
  if (!c.StartupByService) {
    setRunAtStartup(p_.registry, c.SoftId, false, mainProg);
    log_.line(L"uninstall: start-up value " + c.SoftId + L" removed");
    return;
  }
  if (c.ServiceName.empty()) {
    log_.line(L"uninstall: no service name configured");
    showPlainMessage(p_.boxes, log_, state_.FbAutoInst, kMsgServiceNameMissing);
  }
  // The service is removed whether or not it stopped; the log records which happened.
  const bool stopped = stopServiceAndWait(p_.services, c.ServiceName);
  removeService(p_.services, c.ServiceName);
  log_.line(L"uninstall: service " + c.ServiceName + (stopped ? L" stopped" : L" not stopped") + L", removed");
}

void TUninstallWorkflow::runAfterUninstallScript() {
  if (config_.AfterUninstallBat.empty()) return;
  const std::wstring script = state_.FTargetDir + L"\\" + config_.AfterUninstallBat;
  // A script that hangs must not hold the uninstallation (and whoever waits
  // for it) for ever; meanwhile the window stays alive.
  const TScriptRun run = runCommandHiddenAndWait(p_.processes, getSystemDir(p_.folders), script,
                                                 kAfterUninstallScriptLimitMs, [this] { window_.processMessages(); });
  // The limit is logged in whole seconds: 120000 ms is written as 120 s.
  log_.line(L"uninstall: after-uninstall script " + script +
            (run.timedOut ? L" still running after " + std::to_wstring(kAfterUninstallScriptLimitMs / 1000) +
                                L" s; the uninstallation goes on without it"
                          : std::wstring(L" ended")));
  p_.clock.sleep(kRunEndPauseMs);
}

bool TUninstallWorkflow::mayEmpty(const std::wstring& folder) {
  // Without a check every folder may be emptied; with one, any non-empty text is a refusal and
  // goes to the log.
  const std::wstring refusal = folderCheck_ ? folderCheck_(folder) : std::wstring();
  if (refusal.empty()) return true;
  log_.line(L"uninstall: " + refusal);
  return false;
}

void TUninstallWorkflow::deleteDataFolder() {
  const std::wstring& folder = config_.ConfigPathForUinstall;
  // No data folder configured, or none on disk: nothing to do and nothing counted.
  if (folder.empty() || !p_.files.directoryExists(folder)) return;
  // A refused folder counts as one entry left behind, whatever it holds.
  if (!mayEmpty(folder)) {
    ++leftBehind_;
    return;
  }
  std::wstring note;
  // Sub-folders are emptied too. A non-empty note replaces the emptied or emptied-in-part wording
  // in the log.
  const bool all = deleteFolderContents(p_.files, folder, true, &note);
  log_.line(L"uninstall: data folder " + folder + (note.empty() ? (all ? L" emptied" : L" emptied in part") : L": " + note));
  leftBehind_ += entriesLeftIn(folder, true);
}

void TUninstallWorkflow::deleteInstallDirectory() {
  const std::wstring& dir = state_.FTargetDir;
  const auto record = readInstallRecord(p_.files, dir);
  // In a shared folder, only the entries the installation recorded are deleted.
  if (record && record->use == TFolderUse::Shared) {
    deleteRecorded(*record);
    return;
  }
  // No record, and the uninstall entry did not name this folder: only the product's known files
  // go.
  if (!record && !entryNamesFolder_) {
    deleteKnownFiles();
    return;
  }
  if (!mayEmpty(dir)) {
    ++leftBehind_;
    return;
  }
  // Sub-folders are emptied when soft.conf is present, or when containsText(kPrintMarker, SoftId)
  // is false. Otherwise only files are deleted, and sub-folders are not counted as leftovers.
  const bool withSubfolders =
      p_.files.fileExists(dir + L"\\" + kSoftConfName) || !containsText(kPrintMarker, config_.SoftId);
  std::wstring note;
  const bool all = deleteFolderContents(p_.files, dir, withSubfolders, &note);
  // A note replaces the usual log line and ends the step before leftovers are counted.
  if (!note.empty()) return log_.line(L"uninstall: " + dir + L": " + note);
  log_.line(L"uninstall: " + dir + (withSubfolders ? L" emptied" : L": its files deleted, sub-folders kept") +
            (all ? L"" : L" (some entries stay)"));
  leftBehind_ += entriesLeftIn(dir, withSubfolders);
}

void TUninstallWorkflow::deleteRecorded(const TInstallRecord& record) {
  const std::wstring& dir = state_.FTargetDir;
  // The running uninstaller goes with its delete script once it has ended.
  TInstallRecord ours = record;
  // The running uninstaller's own path, taken relative to dir, is dropped from the copy, so it is
  // neither deleted nor counted as kept.
  ours.files.erase(relativeTo(dir, p_.folders.moduleFileName()));
  const TRecordedRemoval removed = ws::deleteRecordedEntries(p_.files, dir, ours);
  log_.line(L"uninstall: " + dir + L" holds other files; " + std::to_wstring(removed.deleted) +
            L" entries of the installation deleted, " + std::to_wstring(removed.kept) + L" kept");
  // Recorded entries that could not be deleted count as left behind.
  leftBehind_ += removed.kept;
}

// Without a record, only a folder the uninstall entry names is the
// installation's: anywhere else (a copied uninstaller, an entry of another
// installation) the rest of the folder is not the product's to delete.
void TUninstallWorkflow::deleteKnownFiles() {
  const std::wstring& dir = state_.FTargetDir;
  log_.line(L"uninstall: " + dir + L" has no record of the installation and the uninstall entry does not name it; "
            L"only the product's own files are deleted");
  // Each of the two paths that exists and cannot be force-deleted adds one to the leftovers.
  for (const std::wstring& path : {dir + L"\\" + kConfigDatName, getMainProgPath(config_, dir)})
    if (p_.files.fileExists(path) && !deleteFileForced(p_.files, path)) ++leftBehind_;
}

// A link (or what it leads to) is not the installation's to count.
int TUninstallWorkflow::entriesLeftIn(const std::wstring& dir, bool withSubfolders) {
  const std::vector<TDirEntry> entries = ownFolderEntries(p_.files, dir);
  // For example, entries ".cache", "SETUP.exe" (the running uninstaller, named setup.exe), a
  // sub-folder "logs" and "a.txt", with withSubfolders false, count as 1: only a.txt.
  const std::wstring own = upperCase(extractFileName(p_.folders.moduleFileName()));
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const TDirEntry& e) {
    return !e.name.empty() && e.name.front() != L'.' && upperCase(e.name) != own && (withSubfolders || !e.isDirectory);
  }));
}

}  // namespace ws
