/*
 * Drives one installation from the progress page to starting the installed program. run checks the
 * path, the free space and the folder's safety, then gets the package either from an embedded
 * resource or by download after checking the signed answer. installTransacted then opens a
 * TInstallTransaction and extracts through recording wrappers, which put each folder and file into
 * the uninstaller record and the transaction before it is written. It removes an earlier version's
 * leftovers, registers the product, and finally commits or rolls back. Each failure goes through
 * fail, which rolls back, reports, runs the failure's follow-up steps and sets the exit code. A
 * cancel is read from state_.cancelRequested; inside download and extraction callbacks it throws
 * TStopRequested.
 */
#include "controller/InstallWorkflow.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "controller/InstallPath.h"
#include "controller/InstallRecord.h"
#include "controller/InstallSteps.h"
#include "controller/PackageTrust.h"
#include "package/PackageExtract.h"
#include "system/FolderAccess.h"
#include "system/Processes.h"
#include "system/RegistryRecords.h"
#include "system/Services.h"
#include "system/ShellFiles.h"

namespace ws {

using namespace installtext;

namespace {

// The download status text is rewritten at most every 250 ms.
constexpr unsigned kStatusRefreshMs = 250;
// pumpFor sleeps this long between passes over the window's messages.
constexpr unsigned kPausePumpMs = 50;
// During a download, messages are processed at least this often even when the bar did not move.
constexpr unsigned kDownloadPumpMs = 15;
// ShellExecute's results above this one mean the program was started.
constexpr std::intptr_t kLargestShellExecuteError = 32;
// Entries named one by one in the log when a package did not come out whole.
constexpr int kFailedEntriesLogged = 20;

// Thrown from a progress callback to end a download or an extraction that
// was asked to stop; both end as failures, which the workflow then knows as a stop.
struct TStopRequested {};

// What the extraction writes into the install directory: for the log, the
// size "Apps & features" shows, the uninstaller's record (each entry is in
// the record before it is written) and the transaction (each file that is
// replaced is kept aside first). Entries may be written on several threads at once.
struct TWrittenEntries {
  TInstallRecordWriter& record;
  TInstallTransaction& transaction;
  // Bytes that were written successfully, files created, files whose content was never committed,
  // and files staged for the next restart; all are atomic because extraction threads update them
  // concurrently.
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<int> files{0};
  std::atomic<int> removed{0};
  std::atomic<int> staged{0};
};

// Counts bytes only after the inner write succeeds. A file destroyed without a successful commit
// counts as removed, so files minus removed gives the files actually written.
class TCountedFile final : public IExtractedFile {
public:
  TCountedFile(std::unique_ptr<IExtractedFile> inner, TWrittenEntries& written)
      : inner_(std::move(inner)), written_(written) {}
  ~TCountedFile() override {
    if (!committed_) ++written_.removed;
  }
  bool write(const std::uint8_t* data, std::size_t count) override {
    if (!inner_->write(data, count)) return false;
    written_.bytes += count;
    return true;
  }
  bool commit(std::uint32_t attributes) override {
    committed_ = inner_->commit(attributes);
    return committed_;
  }

private:
  std::unique_ptr<IExtractedFile> inner_;
  TWrittenEntries& written_;
  bool committed_ = false;
};

class TRecordingTree final : public IOutputTree {
public:
  TRecordingTree(std::unique_ptr<IOutputTree> inner, IPackageFileSystem& packageFiles, IFileSystem& files,
                 std::wstring dir, TWrittenEntries& written)
      : inner_(std::move(inner)), packageFiles_(packageFiles), files_(files), dir_(std::move(dir)),
        written_(written) {}
  // Walks from the folder up through its parents, e.g. "a\b\c", then "a\b", then "a". Each one
  // missing on disk is put into the record and the journal before the inner tree creates it.
  bool createFolder(const std::wstring& relative) override {
    // Folders made now are the installation's, their parents on the way too.
    for (std::wstring f = relative; !f.empty(); f = stripTrailingBackslash(extractFileDir(f))) {
      if (files_.directoryExists(dir_ + L"\\" + f)) continue;
      written_.record.addFolder(f);
      written_.transaction.beforeFolderMade(dir_ + L"\\" + f);
    }
    return inner_->createFolder(relative);
  }
  bool setFolderAttributes(const std::wstring& relative, std::uint32_t attributes) override {
    written_.transaction.beforeAttributes(dir_ + L"\\" + relative);
    return inner_->setFolderAttributes(relative, attributes);
  }
  std::unique_ptr<IExtractedFile> createFile(const std::wstring& relative) override {
    // The parent is made through createFolder so that it is recorded too. The file enters the
    // record before placeFile decides where it goes.
    const std::wstring parent = stripTrailingBackslash(extractFileDir(relative));
    if (!parent.empty() && !files_.directoryExists(dir_ + L"\\" + parent)) createFolder(parent);
    written_.record.addFile(relative);
    const TFilePlace place = written_.transaction.placeFile(relative);
    // A staged file is created in the aside folder under its staged name. If that tree cannot be
    // opened, or creation fails, nothing is counted and null is returned.
    IOutputTree* tree = place.staged ? asideTree() : inner_.get();
    auto file = tree ? tree->createFile(place.staged ? place.stagedName : relative) : nullptr;
    if (!file) return nullptr;
    ++written_.files;
    if (place.staged) ++written_.staged;
    return std::make_unique<TCountedFile>(std::move(file), written_);
  }

private:
  // The folder the new content of files in use waits in, opened when first needed.
  IOutputTree* asideTree() {
    // createFile runs on several threads, so the aside tree is opened once under this lock.
    std::lock_guard lock(asideMutex_);
    // Opened through packageFiles_, which is the unwrapped package file system, so staged files
    // are not recorded a second time.
    if (!aside_) aside_ = packageFiles_.openTree(written_.transaction.asideFolder());
    return aside_.get();
  }

  std::unique_ptr<IOutputTree> inner_;
  IPackageFileSystem& packageFiles_;
  IFileSystem& files_;
  std::wstring dir_;
  TWrittenEntries& written_;
  std::mutex asideMutex_;
  std::unique_ptr<IOutputTree> aside_;
};

class TRecordingPackageFiles final : public IPackageFileSystem {
public:
  TRecordingPackageFiles(IPackageFileSystem& inner, IFileSystem& files, TWrittenEntries& written)
      : inner_(inner), files_(files), written_(written) {}
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) override { return inner_.openArchive(path); }
  // Only output trees are wrapped; archives are opened unchanged.
  std::unique_ptr<IOutputTree> openTree(const std::wstring& destination) override {
    auto tree = inner_.openTree(destination);
    if (!tree) return nullptr;
    return std::make_unique<TRecordingTree>(std::move(tree), inner_, files_, stripTrailingBackslash(destination),
                                            written_);
  }

private:
  IPackageFileSystem& inner_;
  IFileSystem& files_;
  TWrittenEntries& written_;
};

}  // namespace

// What follows the report of each failure, in order, and whether the process ends.
enum class TThen { Nothing, FailureMessage, ExtractionMessage, CustomerServicePage, DamagedPackageNotice };

// reason and exitCode go to the report and the exit code; the two then steps run in order after
// the rollback; endsProcess posts a quit.
struct TInstallFailure {
  const wchar_t* reason;
  int exitCode;
  bool endsProcess;
  TThen then[2];
};

namespace {
// Several entries share exitcode::kDownloadZipFail but differ in reason. Only the empty-address
// and failed-start entries leave the process running.
constexpr TInstallFailure kFailCreateResFile{reason::kCreateResFile, exitcode::kCreateResFile, true,
                                             {TThen::CustomerServicePage, TThen::DamagedPackageNotice}};
constexpr TInstallFailure kFailGetSoftDownloadInfo{reason::kGetSoftDownloadInfo, exitcode::kGetSoftDownloadInfo, true,
                                                   {TThen::FailureMessage, TThen::CustomerServicePage}};
constexpr TInstallFailure kFailUrlEmpty{reason::kUrlEmpty, exitcode::kUrlEmpty, false,
                                        {TThen::FailureMessage, TThen::CustomerServicePage}};
constexpr TInstallFailure kFailDownloadZip{reason::kDownloadZipFail, exitcode::kDownloadZipFail, true,
                                           {TThen::FailureMessage, TThen::CustomerServicePage}};
constexpr TInstallFailure kFailHashMismatch{reason::kZipHashMismatch, exitcode::kDownloadZipFail, true,
                                           {TThen::FailureMessage, TThen::CustomerServicePage}};
constexpr TInstallFailure kFailSignatureInvalid{reason::kZipSignatureInvalid, exitcode::kDownloadZipFail, true,
                                                {TThen::FailureMessage, TThen::CustomerServicePage}};
constexpr TInstallFailure kFailVersionOlder{reason::kZipVersionOlder, exitcode::kDownloadZipFail, true,
                                            {TThen::FailureMessage, TThen::CustomerServicePage}};
constexpr TInstallFailure kFailZipFileNotExist{reason::kZipFileNotExist, exitcode::kZipFileNotExist, true,
                                               {TThen::ExtractionMessage, TThen::Nothing}};
constexpr TInstallFailure kFailUnzip{reason::kUnzipFailed, exitcode::kUnzipFailed, true,
                                     {TThen::CustomerServicePage, TThen::ExtractionMessage}};
constexpr TInstallFailure kFailRunExe{reason::kRunExeFailed, exitcode::kRunExeFailed, false,
                                      {TThen::FailureMessage, TThen::CustomerServicePage}};
}  // namespace

// Tries C: through Z: in order and returns the first drive with more than kFallbackDriveFreeMB
// free, e.g. "D:". Drives whose free space cannot be read are skipped, and the result is empty
// when none qualifies.
std::wstring findDriveWithFreeSpace(IFileSystem& files) {
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    const std::wstring drive = std::wstring(1, letter) + L":";
    std::uint64_t mb = 0;
    if (getFreeSpaceMB(files, drive, mb) && mb > kFallbackDriveFreeMB) return drive;
  }
  return {};
}

// Maps 0 to 100 percent onto 15 bar steps after kBarExtractStart, with integer division: 50 %
// gives kBarExtractStart + 7.
int extractionBarPosition(int percent) { return kBarExtractStart + 15 * percent / 100; }

// %1 becomes "received / total", or only the received amount when the total is unknown (0 or
// less); %2 becomes the speed, all in megabytes.
std::wstring downloadStatusText(std::int64_t received, std::int64_t total, std::int64_t bytesPerSecond,
                                const std::wstring& pattern) {
  std::wstring amount = megabytesText(received);
  if (total > 0) amount += L" / " + megabytesText(total);
  return replaceAllText(replaceAllText(pattern, L"%1", amount, true), L"%2", megabytesText(bytesPerSecond), true);
}

TInstallWorkflow::TInstallWorkflow(TInstallerPlatform& platform, TConfigFile& config, TInstallerState& state,
                                   TServiceObjects& objects, THttpDownloader& download, IInstallerWindow& window,
                                   TInstallLog& log)
    : p_(platform), config_(config), state_(state), objects_(objects), download_(download), window_(window),
      log_(log) {}

// The numbered comments mark the steps in order. stopped() is checked between stages, so a cancel
// ends the run at the next check.
void TInstallWorkflow::run() {
  TRunningGuard guard(window_, &IInstallerWindow::setInstallRunning);  // 1
  log_.line(L"install: started");
  showProgressPage();                            // 2
  state_.FTargetDir = window_.installPath();     // 3
  log_.line(L"install: directory " + state_.FTargetDir);
  if (!acceptInstallPath() || stopped() || !checkFreeSpace()) return;  // 4
  if (!secureInstallFolder()) return;
  reportInstallStarted();                        // 5
  status(kStatusCheckingEnvironment);            // 6
  if (state_.FbAutoInst) config_.DotNetCheck = false;
  status(kStatusStarting);                       // 7
  if (stopped() || !obtainPackage()) return;     // 8 to 11
  if (stopped() || !installTransacted()) return; // 12, 13
  finishProgress();                              // 14
  state_.FInstallStatus = kInstallFinished;      // 15
  window_.showPage(TInstallerPage::Finish);
  log_.line(L"install: finished");
  startMainProgram();                            // 16 to 19
  // Files that were in use lead to the restart exit code; the finish page is already shown at this
  // point.
  if (!restartNeeded_) return;
  log_.line(L"install: files that were in use are replaced at the next restart");
  state_.decideExitCode(exitcode::kRestartNeeded);
}

// Nothing of it stays unless all of it is done: a failure, a cancel or an
// error puts back what it changed.
bool TInstallWorkflow::installTransacted() {
  // The && chain stops at the first step that fails, and a cancel after extraction skips
  // everything that follows. A failure may already have rolled back through fail, in which case
  // rollBack finds the transaction inactive. Programs stopped for the folder are restarted either
  // way.
  beginTransaction();
  const bool done = extract() && !stopped() && removeLeftovers() && registerProduct();
  if (done) restartNeeded_ = transaction_->commit();
  else rollBack(state_.cancelRequested ? L"the installation was stopped" : L"the installation failed");
  restartFolderPrograms();
  return done;
}

void TInstallWorkflow::beginTransaction() {
  const std::wstring& dir = state_.FTargetDir;
  // The earlier record is read before the transaction opens, because its file list becomes
  // ownFiles, which may be replaced even when read-only.
  earlier_ = readInstallRecord(p_.files, dir);
  use_ = folderUseBeforeInstall(p_.files, p_.registry, dir, config_.SoftId);
  transaction_ = std::make_unique<TInstallTransaction>(p_, log_);
  transaction_->begin(config_.SoftId, dir, earlier_ ? earlier_->files : std::set<std::wstring>{});
}

void TInstallWorkflow::rollBack(const std::wstring& why) {
  // Does nothing without an open transaction, so the several failure paths can all call it.
  if (!transaction_ || !transaction_->active()) return;
  // The record is put back too; an open file could be neither deleted nor replaced.
  record_.close();
  transaction_->rollBack(why);
}

void TInstallWorkflow::stopFolderPrograms() {
  const std::wstring& service = config_.ServiceName;
  // The service is journaled as stopped before it is stopped, so the transaction can start it
  // again when the run ends.
  if (!service.empty() && serviceState(p_.services, service) == TServiceState::Running) {
    // Its program may lie in the folder; it runs again when the installation ends.
    transaction_->serviceStopped(service);
    const bool stopped = stopServiceAndWait(p_.services, service);
    log_.line(L"install: service " + service + (stopped ? L" stopped" : L" did not stop"));
  }
  folderPrograms_ = std::make_unique<TFolderPrograms>(
      p_.processes, p_.files, p_.restartManager, [this](const std::wstring& note) { log_.line(L"install: " + note); },
      [this] { window_.processMessages(); });
  // Nobody watches a silent run: what does not close when asked is ended.
  folderPrograms_->stop(state_.FTargetDir, state_.FbAutoInst);
}

void TInstallWorkflow::restartFolderPrograms() {
  if (folderPrograms_) folderPrograms_->restart();
}

void TInstallWorkflow::showProgressPage() {
  window_.showPage(TInstallerPage::Process);
  window_.processMessages();
  status(kStatusReadingPackage, false);
  runBar(0, kBarDownloadStart);
}

// Advances the bar one step at a time from from to to inclusive, pausing 1 ms and processing
// messages each step; nothing happens when from is greater than to.
void TInstallWorkflow::runBar(int from, int to) {
  for (int v = from; v <= to; ++v) {
    window_.setProgress(v);
    window_.processMessages();
    p_.clock.sleep(1);
  }
}

void TInstallWorkflow::status(const std::wstring& text, bool processMessages) {
  window_.setStatus(text);
  if (processMessages) window_.processMessages();
}

void TInstallWorkflow::pumpFor(unsigned ms) {
  const std::uint64_t until = p_.clock.tickMs() + ms;
  // Stops early on a cancel, so the user does not wait out a retry pause.
  while (p_.clock.tickMs() < until && !state_.cancelRequested) {
    window_.processMessages();
    p_.clock.sleep(kPausePumpMs);
  }
}

bool TInstallWorkflow::stopped() { return state_.cancelRequested; }

// Used inside download and extraction callbacks, where the only way to stop the work is to leave
// through an exception.
void TInstallWorkflow::throwIfStopped() const {
  if (state_.cancelRequested) throw TStopRequested{};
}

bool TInstallWorkflow::acceptInstallPath() {
  // A refused path is shown to the user, sets the invalid-path exit code and ends the process.
  const TInstallPathProblem problem = checkInstallPath(state_.FTargetDir, config_);
  if (problem == TInstallPathProblem::None) return true;
  const std::wstring why = installPathProblemText(problem);
  log_.line(L"install: the install path \"" + state_.FTargetDir + L"\" is refused: " + why);
  window_.showMessageBox(why);
  state_.decideExitCode(exitcode::kInvalidInstallPath);
  window_.postQuit(state_.exitCode);
  return false;
}

bool TInstallWorkflow::checkFreeSpace() {
  std::uint64_t mb = 0;
  // When the free space cannot be read, the run goes on. Otherwise, below kRequiredFreeMB it moves
  // to another drive, e.g. "D:" plus "\" plus ProgramDirName. This runs before
  // secureInstallFolder, so the new folder is also checked.
  if (!getFreeSpaceMB(p_.files, freeSpaceRoot(state_.FTargetDir), mb) || mb >= kRequiredFreeMB) return true;
  const std::wstring drive = findDriveWithFreeSpace(p_.files);
  log_.line(L"install: " + std::to_wstring(mb) + L" MiB free on the target drive; moving to \"" + drive + L"\"");
  if (drive.empty()) {
    window_.showMessageBox(kMsgNoDiskSpace);
    state_.decideExitCode(exitcode::kNoDiskSpace);
    log_.line(L"install: no drive has enough free space");
    window_.postQuit(state_.exitCode);
    return false;
  }
  state_.FTargetDir = drive + L"\\" + config_.ProgramDirName;
  return true;
}

// The uninstaller that "Apps & features" starts elevated, a service and a
// product started with administrator rights live in the install directory:
// outside the installing account's profile it is made for administrators
// only, and an existing one that other accounts can write is not used.
bool TInstallWorkflow::secureInstallFolder() {
  // The folder check is stricter when the product runs as a startup service; folders the check
  // made are logged.
  const bool service = config_.RunAtStartup && config_.StartupByService;
  const TFolderSafety safety = prepareElevatedFolder(p_.files, p_.paths, p_.folders.specialFolder(kCsidlProfile),
                                                     state_.FTargetDir, service);
  for (const auto& folder : safety.made) log_.line(L"install: made " + folder);
  if (safety.safe) return true;
  log_.line(L"install: " + safety.folder + L" is not used for the installation: " + safety.why);
  window_.showMessageBox(kMsgUnsafeFolder);
  state_.decideExitCode(exitcode::kUnsafeFolder);
  window_.postQuit(state_.exitCode);
  return false;
}

void TInstallWorkflow::reportInstallStarted() {
  objects_.api->ReportInstall();
  state_.FInstallStatus = kInstallRunning;
}

// A failure to create the package file is reported as a resource failure for an embedded package
// and as a download failure otherwise.
bool TInstallWorkflow::obtainPackage() {
  const bool embedded = resourceExists(p_.resources, kResourceZipFile, kResourceTypeFile);
  if (!createPackageFile(embedded ? kFailCreateResFile : kFailDownloadZip)) return false;
  if (embedded) return writeEmbeddedPackage();                                       // 9
  std::wstring url;
  if (!askDownloadAddress(url)) return false;                                        // 10
  return downloadPackage(url);                                                       // 11
}

// The package is written into a folder of the run's own that only
// administrators can open, and held open from its first byte until the run
// ends: no other program can swap or change it between the hash check and
// the extraction, and it goes with the run.
bool TInstallWorkflow::createPackageFile(const TInstallFailure& failure) {
  // Without a private folder, package_ stays empty and the failure is logged, with error still 0.
  runFolder_.path = privateTempFolder(p_.files, p_.folders);
  long error = 0;
  if (!runFolder_.path.empty())
    package_ = p_.fileStore.createHeld(runFolder_.path + L"\\" + config_.SoftId + kPackageExtension, &error);
  if (package_) {
    log_.line(L"install: package file " + package_->path());
    return true;
  }
  log_.line(runFolder_.path.empty() ? std::wstring(L"install: no folder of the run's own could be made")
                                    : L"install: the package file could not be made, error " + std::to_wstring(error));
  fail(failure, error);
  return false;
}

bool TInstallWorkflow::writeEmbeddedPackage() {
  bool written = false;
  try {
    const auto data = loadResourceData(p_.resources, kResourceZipFile, kResourceTypeFile);
    // A missing resource shows up as an EAppError, which is logged; any write failure empties the
    // package file and fails the run.
    written = package_->write(data.data(), data.size());
  } catch (const EAppError& e) {
    log_.line(L"install: embedded package not written: " + e.message());
  }
  if (!written) {
    package_->truncate();
    fail(kFailCreateResFile);
    return false;
  }
  log_.line(L"install: embedded package written to " + package_->path());
  return true;
}

bool TInstallWorkflow::askDownloadAddress(std::wstring& url) {
  status(kStatusAskingAddress);
  std::wstring version;
  TAPI& api = *objects_.api;
  // After a first failure: a firewall rule for the installer, one more request whose own result is
  // ignored, then the retries. Only an empty url counts as failure. packageSha256_ is filled by
  // the API here and may be replaced by the signed value later.
  if (!api.GetSoftDownloadInfo(url, version, packageSha256_)) {
    log_.line(L"install: no download address; allowing the installer through the firewall and asking again");
    allowThroughFirewall(p_.folders.moduleFileName());
    api.GetSoftDownloadInfo(url, version, packageSha256_);
    retryDownloadInfo(url, version);
    if (url.empty()) {
      if (!state_.cancelRequested) fail(kFailGetSoftDownloadInfo);
      return false;
    }
  }
  config_.Version = version;
  log_.line(L"install: download address " + url + L", version \"" + version + L"\"" +
            (packageSha256_.empty() ? L", no SHA-256 given" : L", SHA-256 " + packageSha256_));
  status(kStatusStarting);
  // The request can succeed yet return no address; that case does not end the process.
  if (url.empty()) {
    fail(kFailUrlEmpty);
    return false;
  }
  return checkSignedAnswer();
}

// Before anything is downloaded: the answer's signature and version.
bool TInstallWorkflow::checkSignedAnswer() {
  // Without keys the API's hash stands. A signed answer replaces both the hash and the expected
  // size. A refused signature or an older version fails before any download.
  const TPackageJudgement judgement =
      judgeDownloadAnswer({p_.resources, p_.signatures.get(), p_.registry}, config_, objects_.api->softDownInfo());
  for (const std::wstring& note : judgement.notes) log_.line(L"install: " + note);
  switch (judgement.trust) {
    case TPackageTrust::NoKeys: return true;
    case TPackageTrust::Signed:
      packageSha256_ = judgement.sha256;
      packageSize_ = judgement.size;
      return true;
    case TPackageTrust::SignatureRefused: fail(kFailSignatureInvalid); return false;
    case TPackageTrust::OlderVersion: fail(kFailVersionOlder); return false;
  }
  // Reached only for a trust value the switch does not list, which refuses the package.
  return false;
}

// With the window the user decides how often to try again; a silent run has
// nobody to ask, so it tries a few more times, each after a longer pause.
void TInstallWorkflow::retryDownloadInfo(std::wstring& url, std::wstring& version) {
  TAPI& api = *objects_.api;
  // With the window, the user is asked again after each failure until an address arrives, they say
  // no, or they cancel.
  if (!state_.FbAutoInst) {
    while (url.empty() && !state_.cancelRequested &&
           askYesNo(p_.boxes, window_.handle(), kCaptionWarning, kMsgRetryNetwork)) {
      log_.line(L"install: the user asked to try again");
      api.GetSoftDownloadInfo(url, version, packageSha256_);
    }
    return;
  }
  // A silent run retries once per entry in kSilentAddressRetryPausesMs, pumping messages during
  // each pause and stopping on success or cancel.
  for (const unsigned pauseMs : kSilentAddressRetryPausesMs) {
    if (!url.empty() || state_.cancelRequested) return;
    log_.line(L"install: silent run, nobody to ask: trying again in " + std::to_wstring(pauseMs) + L" ms");
    pumpFor(pauseMs);
    if (!state_.cancelRequested) api.GetSoftDownloadInfo(url, version, packageSha256_);
  }
}

bool TInstallWorkflow::downloadPackage(const std::wstring& url) {
  // The progress callbacks throw TStopRequested on a cancel, which ends downloadTo as a failure;
  // the cancel check below then keeps that from being reported.
  download_.OnWorkBegin = [this](std::int64_t total) { IdHTTP1WorkBegin(total); };
  download_.OnWork = [this](std::int64_t count) { IdHTTP1Work(count); };
  download_.OnWorkEnd = [this] { idhtp1WorkFinish(); };
  download_.OnNote = [this](const std::wstring& note) { log_.line(L"install: " + note); };
  // The waits between attempts keep the window alive.
  download_.OnPause = [this](unsigned ms) {
    pumpFor(ms);
    throwIfStopped();
  };
  download_.ExpectedSha256 = packageSha256_;
  download_.ExpectedSize = packageSize_;
  downloadStartMs_ = lastStatusMs_ = lastPumpMs_ = p_.clock.tickMs();
  received_ = 0;
  const bool ok = download_.downloadTo(url, *package_);
  const std::uint64_t ms = p_.clock.tickMs() - downloadStartMs_;
  const double seconds = static_cast<double>(ms) / 1000.0;
  log_.line(L"install: download " + std::wstring(ok ? L"done" : L"failed") + L", HTTP " +
            std::to_wstring(download_.responseCode()) + L", " + megabytesText(received_) + L" MB in " +
            oneDecimal(seconds) + L" s (" +
            megabytesText(ms ? static_cast<std::int64_t>(received_ * 1000 / static_cast<std::int64_t>(ms)) : 0) +
            L" MB/s)");
  if (ok) return true;
  if (state_.cancelRequested) return false;
  // A hash mismatch gets its own reason but the same exit code as any other download failure.
  fail(download_.hashMismatch() ? kFailHashMismatch : kFailDownloadZip);
  return false;
}

void TInstallWorkflow::IdHTTP1WorkBegin(std::int64_t workCountMax) {
  // The announced size, 0 or less when unknown, is kept for the bar position and the status text.
  state_.FTmpWorkCountMax = workCountMax;
  log_.line(L"install: package size " + (workCountMax > 0 ? megabytesText(workCountMax) + L" MB" : L"not announced"));
  window_.processMessages();
  throwIfStopped();
}

void TInstallWorkflow::IdHTTP1Work(std::int64_t workCount) {
  received_ = workCount;
  const int before = window_.progress();
  window_.setProgress(downloadBarPosition(workCount, state_.FTmpWorkCountMax));
  const std::uint64_t now = p_.clock.tickMs();
  if (now - lastStatusMs_ >= kStatusRefreshMs) {
    lastStatusMs_ = now;
    const std::uint64_t ms = now - downloadStartMs_;
    // Average bytes per second since the download began, guarded against a zero elapsed time.
    const std::int64_t speed = ms ? workCount * 1000 / static_cast<std::int64_t>(ms) : 0;
    window_.setStatus(downloadStatusText(workCount, state_.FTmpWorkCountMax, speed, window_.text(kStatusDownloading)));
  }
  // A fast line brings thousands of small pieces a second; the window needs
  // its messages when something changed, and often enough to stay responsive.
  if (window_.progress() != before || now - lastPumpMs_ >= kDownloadPumpMs) {
    lastPumpMs_ = now;
    window_.processMessages();
  }
  throwIfStopped();
}

bool TInstallWorkflow::extract() {
  if (!config_.ConfigFileDeletedBeforeInstall.empty()) {                              // 12.1
    // Removed through the journaling file system, so a rollback restores the file.
    const TRemoval removal = transaction_->journaled().files.remove(config_.ConfigFileDeletedBeforeInstall, false);
    log_.line(L"install: " + config_.ConfigFileDeletedBeforeInstall +
              (isGone(removal) ? L" deleted" : L" not deleted (" + describe(removal) + L")"));
  }
  window_.setProgress(kBarExtractStart);                                               // 12.2
  window_.processMessages();
  // The held package must still be whole before anything in the install directory changes.
  if (!package_->intact()) {                                                           // 12.3
    fail(kFailZipFileNotExist);
    return false;
  }
  if (stopped()) return false;
  // Programs in the folder are stopped only after the package checks pass and just before files
  // are replaced.
  stopFolderPrograms();
  if (stopped() || !openRecord()) return false;
  TWrittenEntries written{record_, *transaction_};
  TRecordingPackageFiles recording(p_.packageFiles, p_.files, written);
  TExtractServices services{recording, p_.extractionMessages, p_.decodeOemName};
  services.threads = p_.extractionThreads;
  services.nameKey = p_.nameKey;
  int failures = 0;
  // Logs only the first kFailedEntriesLogged failures by name; the rest are counted and summarised
  // after extraction.
  services.failed = [this, &failures](const std::wstring& entry, TExtractFailure failure) {
    if (++failures > kFailedEntriesLogged) return;
    log_.line(L"install: " + (entry.empty() ? L"package" : L"entry \"" + entry + L"\"") + L" not extracted: " +
              extractFailureText(failure));
  };
  const std::uint64_t start = p_.clock.tickMs();
  const bool ok = extractPackage(*package_, state_.FTargetDir, kPackagePassword,
                                 [this](void*, int percent) { unzipPercentDone(percent); }, services);
  // The total written bytes are kept for the size that registration passes on.
  installedBytes_ = written.bytes;
  log_.line(L"install: extraction " + std::wstring(ok ? L"done" : L"failed") + L": " +
            std::to_wstring(written.files - written.removed) + L" files written (" +
            megabytesText(static_cast<std::int64_t>(written.bytes.load())) + L" MB), " +
            std::to_wstring(written.removed) + L" removed again, on " + std::to_wstring(p_.extractionThreads) +
            L" threads, in " +
            std::to_wstring(p_.clock.tickMs() - start) + L" ms");
  if (written.staged > 0)
    log_.line(L"install: " + std::to_wstring(written.staged) + L" files in use wait for the next restart");
  if (failures > kFailedEntriesLogged)
    log_.line(L"install: " + std::to_wstring(failures - kFailedEntriesLogged) + L" more entries not extracted");
  // A successful extraction still fails when a shared folder's record is not current.
  if (ok) return recordKeptCurrent();                                                  // 12.4
  if (state_.cancelRequested) return false;
  fail(kFailUnzip);
  return false;
}

// The uninstaller's record is on disk before the first file lands: how the
// folder is used (an earlier installation's folders merged in, so that a
// folder once shared stays shared), then every entry as it is written. The
// earlier record goes aside with the rest, until the installation completes.
bool TInstallWorkflow::openRecord() {
  // The earlier record's folders are merged in, so a folder that was shared once stays marked as
  // shared. The record file is journaled before it is opened, so the earlier record goes aside. A
  // record that cannot be opened is tolerated only when the folder is not Shared.
  TInstallRecord record;
  record.use = use_;
  if (earlier_) record.folders = earlier_->folders;
  if (record.use == TFolderUse::Shared)
    log_.line(L"install: " + state_.FTargetDir + L" already holds other files; the uninstaller will remove only what "
              L"this installation writes");
  transaction_->beforeFileChange(state_.FTargetDir + L"\\" + kInstallRecordName);
  const bool opened = record_.open(p_.files, p_.fileStore, state_.FTargetDir, std::move(record));
  log_.line(std::wstring(L"install: record ") + kInstallRecordName + (opened ? L" opened" : L" cannot be written"));
  return opened || recordKeptCurrent();
}

// In a folder other files share, the uninstaller deletes only what the record
// names: an installation whose record is not whole could not be removed.
bool TInstallWorkflow::recordKeptCurrent() {
  // True for any folder that is not shared, or when the record is current. Otherwise the run fails
  // with the unzip failure.
  if (use_ != TFolderUse::Shared || record_.current()) return true;
  log_.line(L"install: the record of what this installation writes into a shared folder cannot be kept");
  fail(kFailUnzip);
  return false;
}

// An upgrade: the earlier version's files that this one no longer has go,
// but not the data folder's nor the installer's own.
bool TInstallWorkflow::removeLeftovers() {
  // Nothing to remove without an earlier record. Earlier files that this version did not write,
  // that are safe relative paths and that are reachable without links are removed, except the
  // uninstaller, the config file and files under the data folder. Those kept are put back into the
  // record when they still exist.
  if (!earlier_) return true;
  const std::wstring& dir = state_.FTargetDir;
  const TInstallRecord now = record_.record();
  std::set<std::wstring> written;
  for (const auto& f : now.files) written.insert(upperCase(f));
  const std::wstring dataFolder = relativeTo(dir, config_.ConfigPathForUinstall);
  // With an empty data folder nothing counts as kept. Otherwise the folder itself and any path
  // below it count, compared without regard to case.
  const auto kept = [&](const std::wstring& relative) {
    return !dataFolder.empty() && (sameTextIgnoringCase(relative, dataFolder) ||
                                   upperCase(relative).starts_with(upperCase(dataFolder) + L"\\"));
  };
  TLinkMap links(p_.files, dir);
  std::vector<std::wstring> files, folders;
  for (const auto& f : earlier_->files) {
    if (written.count(upperCase(f)) || !isSafeRelativePath(f) || !links.reachableWithoutLinks(f)) continue;
    const bool installers = sameTextIgnoringCase(f, kUninstallerFileName) || sameTextIgnoringCase(f, kConfigDatName);
    if (!installers && !kept(f)) files.push_back(f);
    else if (p_.files.fileExists(dir + L"\\" + f)) record_.addFile(f);
  }
  for (const auto& f : earlier_->folders)
    if (!kept(f) && isSafeRelativePath(f) && links.reachableWithoutLinks(f + L"\\x")) folders.push_back(f);
  // Sorted by backslash count, most first, so "a\b\c" comes before "a" and children are removed
  // before their parents.
  std::sort(folders.begin(), folders.end(), [](const std::wstring& a, const std::wstring& b) {
    return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
  });
  const int removed = transaction_->removeLeftovers(files, folders);
  if (!files.empty())
    log_.line(L"install: " + std::to_wstring(removed) + L" of " + std::to_wstring(files.size()) +
              L" files of the earlier version that this one no longer has removed");
  return recordKeptCurrent();
}

void TInstallWorkflow::unzipPercentDone(int percent) {
  // Throws on a cancel from inside the extraction; the bar and messages are updated only when the
  // position changes.
  throwIfStopped();
  const int position = extractionBarPosition(percent);
  if (position == window_.progress()) return;
  window_.setProgress(position);
  window_.processMessages();
}

bool TInstallWorkflow::registerProduct() {
  status(kStatusRegistering, false);
  state_.registrationBegun = true;
  const std::uint64_t start = p_.clock.tickMs();
  // Reported before registration, so a service that registration creates can be removed on
  // rollback if it did not exist before.
  if (config_.RunAtStartup && config_.StartupByService) transaction_->serviceMayBeMade(config_.ServiceName);
  try {
    // Registration uses the journaled platform, so its registry, file and shell changes are undone
    // on rollback; files it writes go into the record.
    registerSoftware({transaction_->journaled(), config_, state_.FTargetDir, state_.ownDir,
                      p_.folders.moduleFileName(), window_.handle(), log_, installedBytes_, state_.FbAutoInst,
                      [this](const std::wstring& relative) { record_.addFile(relative); }});
  } catch (const EAppError& e) {
    log_.line(L"install: a registration step failed: " + e.message());
    // This path rolls back and sets the registration exit code itself, without going through fail,
    // so no failure report is sent.
    rollBack(L"a registration step failed");
    state_.decideExitCode(exitcode::kRegistrationError);
    window_.showMessageBox(e.message());
    return false;
  }
  log_.line(L"install: registration done in " + std::to_wstring(p_.clock.tickMs() - start) + L" ms");
  log_.line(L"install: record of " + std::to_wstring(record_.record().files.size()) + L" files " +
            (record_.current() ? L"written" : L"not written"));
  return true;
}

void TInstallWorkflow::finishProgress() {
  runBar(kBarRegistered, kBarFull);
  window_.setProgress(kBarFull);
  window_.processMessages();
}

void TInstallWorkflow::startMainProgram() {
  const std::wstring name = getNameFromExe(config_, p_.build);       // 16
  const std::wstring mainProg = getMainProgPath(config_, state_.FTargetDir);
  allowThroughFirewall(mainProg);                                     // 17
  if (config_.RunAsAdmin) startElevated(mainProg, name);              // 18
  else startAsDesktopUser(mainProg, name);                            // 19
}

void TInstallWorkflow::startElevated(const std::wstring& mainProg, const std::wstring& name) {
  // Keeps trying until the program starts. A silent run fails after the first error; otherwise the
  // user is asked each time whether to try again.
  for (;;) {
    long error = 0;
    const std::intptr_t process = startProgramWithName(p_.processes, mainProg, name, L"", &error);
    if (process) {
      p_.processes.closeHandle(static_cast<TProcessHandle>(process));
      log_.line(L"install: " + mainProg + L" started with the installer's rights");
      return;
    }
    log_.line(L"install: " + mainProg + L" did not start, error " + std::to_wstring(error));
    // A silent run has nobody to answer the retry question.
    if (state_.FbAutoInst || !window_.confirmBox(kMsgStartFailed, true)) {
      fail(kFailRunExe, error);
      return;
    }
  }
}

void TInstallWorkflow::startAsDesktopUser(const std::wstring& mainProg, const std::wstring& name) {
  long error = 0;
  // Quoted, so that a path with spaces cannot start another program first.
  const std::intptr_t process = launchAsDesktopUser(p_.processes, quoted(mainProg), true, L"", false, error);
  if (process) p_.processes.closeHandle(static_cast<TProcessHandle>(process));
  // An error of 0 or less counts as started. Otherwise the shell is tried, where a result above 32
  // means success.
  if (error <= 0) {
    log_.line(L"install: " + mainProg + L" started as the desktop user");
    return;
  }
  log_.line(L"install: start as the desktop user failed, error " + std::to_wstring(error) + L"; trying the shell");
  if (p_.shell.shellExecute(0, kVerbOpen, mainProg, name, L"", kSwShowNormal) > kLargestShellExecuteError) {
    log_.line(L"install: " + mainProg + L" started through the shell");
    return;
  }
  // The shell's result is not an error code of the system; its last error is.
  fail(kFailRunExe, p_.shell.lastExecuteError());
  window_.showMessageBox(kMsgStartFailed);
}

void TInstallWorkflow::allowThroughFirewall(const std::wstring& program) {
  try {
    // An EAppError is only logged, so the run goes on without the rule.
    allowProgramThroughFirewall(p_.firewall, program);
    log_.line(L"install: firewall rule for " + program);
  } catch (const EAppError& e) {
    // A firewall that refuses the rule must not stop the installation.
    log_.line(L"install: firewall rule for " + program + L" not added: " + e.message());
  }
}

void TInstallWorkflow::fail(const TInstallFailure& failure, long errorCode) {
  // The system's error text is added only for a nonzero code.
  log_.line(std::wstring(L"install: failed with reason ") + failure.reason + L", error code " +
            std::to_wstring(errorCode) + (errorCode ? L" (" + p_.files.errorText(errorCode) + L")" : L""));
  // The machine is as it was before the report goes and the user is told.
  rollBack(std::wstring(L"failed with reason ") + failure.reason);
  // Sent only after the rollback; then the failure's two steps run in table order, the exit code
  // is decided, and the process ends if the failure says so.
  objects_.api->ReportInstallFail(failure.reason, errorCode);
  for (const TThen step : failure.then) {
    switch (step) {
      case TThen::FailureMessage: window_.showMessageBox(kMsgInstallFailed); break;
      case TThen::ExtractionMessage: window_.showMessageBox(kMsgExtractionFailed); break;
      case TThen::CustomerServicePage: objects_.redirect->openInstallError_CustomerService(); break;
      case TThen::DamagedPackageNotice: showPlainMessage(p_.boxes, log_, state_.FbAutoInst, kMsgPackageDamaged); break;
      case TThen::Nothing: break;
    }
  }
  state_.decideExitCode(failure.exitCode);
  if (failure.endsProcess) window_.postQuit(state_.exitCode);
}

}  // namespace ws
