#include "controller/InstallWorkflow.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "controller/InstallSteps.h"
#include "controller/InstallRecord.h"
#include "package/PackageExtract.h"
#include "system/Processes.h"
#include "system/ShellFiles.h"

namespace ws {

using namespace installtext;

namespace {

constexpr unsigned kStatusRefreshMs = 250;
constexpr unsigned kPausePumpMs = 50;
constexpr unsigned kDownloadPumpMs = 15;
constexpr long kLargestStartError = 512;

// What the extraction writes into the install directory: for the log, the
// size "Apps & features" shows, and the uninstaller's record. Entries may be
// written on several threads at once.
struct TWrittenEntries {
  std::mutex mutex;
  TInstallRecord& record;
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<int> files{0};
  std::atomic<int> removed{0};
};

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
  TRecordingTree(std::unique_ptr<IOutputTree> inner, IFileSystem& files, std::wstring dir, TWrittenEntries& written)
      : inner_(std::move(inner)), files_(files), dir_(std::move(dir)), written_(written) {}
  bool createFolder(const std::wstring& relative) override {
    // Folders made now are the installation's, their parents on the way too.
    std::vector<std::wstring> made;
    for (std::wstring f = relative; !f.empty(); f = stripTrailingBackslash(extractFileDir(f)))
      if (!files_.directoryExists(dir_ + L"\\" + f)) made.push_back(f);
    const bool ok = inner_->createFolder(relative);
    if (ok) {
      std::lock_guard lock(written_.mutex);
      written_.record.folders.insert(made.begin(), made.end());
    }
    return ok;
  }
  bool setFolderAttributes(const std::wstring& relative, std::uint32_t attributes) override {
    return inner_->setFolderAttributes(relative, attributes);
  }
  std::unique_ptr<IExtractedFile> createFile(const std::wstring& relative) override {
    const std::wstring parent = stripTrailingBackslash(extractFileDir(relative));
    if (!parent.empty() && !files_.directoryExists(dir_ + L"\\" + parent)) createFolder(parent);
    auto file = inner_->createFile(relative);
    if (!file) return nullptr;
    ++written_.files;
    {
      std::lock_guard lock(written_.mutex);
      written_.record.files.insert(relative);
    }
    return std::make_unique<TCountedFile>(std::move(file), written_);
  }

private:
  std::unique_ptr<IOutputTree> inner_;
  IFileSystem& files_;
  std::wstring dir_;
  TWrittenEntries& written_;
};

class TRecordingPackageFiles final : public IPackageFileSystem {
public:
  TRecordingPackageFiles(IPackageFileSystem& inner, IFileSystem& files, TWrittenEntries& written)
      : inner_(inner), files_(files), written_(written) {}
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) override { return inner_.openArchive(path); }
  std::unique_ptr<IOutputTree> openTree(const std::wstring& destination) override {
    auto tree = inner_.openTree(destination);
    if (!tree) return nullptr;
    return std::make_unique<TRecordingTree>(std::move(tree), files_, stripTrailingBackslash(destination), written_);
  }

private:
  IPackageFileSystem& inner_;
  IFileSystem& files_;
  TWrittenEntries& written_;
};

std::wstring driveOf(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return {};
}

}  // namespace

// What follows the report of each failure, in order, and whether the process ends.
enum class TThen { Nothing, FailureMessage, ExtractionMessage, CustomerServicePage, DamagedPackageNotice };

struct TInstallFailure {
  const wchar_t* reason;
  int exitCode;
  bool endsProcess;
  TThen then[2];
};

namespace {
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
constexpr TInstallFailure kFailZipFileNotExist{reason::kZipFileNotExist, exitcode::kZipFileNotExist, true,
                                               {TThen::ExtractionMessage, TThen::Nothing}};
constexpr TInstallFailure kFailUnzip{reason::kUnzipFailed, exitcode::kUnzipFailed, true,
                                     {TThen::CustomerServicePage, TThen::ExtractionMessage}};
constexpr TInstallFailure kFailRunExe{reason::kRunExeFailed, exitcode::kRunExeFailed, false,
                                      {TThen::FailureMessage, TThen::CustomerServicePage}};
}  // namespace

std::wstring findDriveWithFreeSpace(IFileSystem& files) {
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    const std::wstring drive = std::wstring(1, letter) + L":";
    std::uint64_t mb = 0;
    if (getFreeSpaceMB(files, drive, mb) && mb > kFallbackDriveFreeMB) return drive;
  }
  return {};
}

int extractionBarPosition(int percent) { return kBarExtractStart + 15 * percent / 100; }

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

void TInstallWorkflow::run() {
  TRunningGuard guard(window_, &IInstallerWindow::setInstallRunning);  // 1
  log_.line(L"install: started");
  showProgressPage();                            // 2
  state_.FTargetDir = window_.installPath();     // 3
  log_.line(L"install: directory " + state_.FTargetDir);
  if (!checkFreeSpace()) return;                 // 4
  reportInstallStarted();                        // 5
  status(kStatusCheckingEnvironment);            // 6
  if (state_.FbAutoInst) config_.DotNetCheck = false;
  status(kStatusStarting);                       // 7
  if (!obtainPackage()) return;                  // 8 to 11
  if (!extract()) return;                        // 12
  if (!registerProduct()) return;                // 13
  finishProgress();                              // 14
  state_.FInstallStatus = kInstallFinished;      // 15
  window_.showPage(TInstallerPage::Finish);
  log_.line(L"install: finished");
  startMainProgram();                            // 16 to 19
}

void TInstallWorkflow::showProgressPage() {
  window_.showPage(TInstallerPage::Process);
  window_.processMessages();
  status(kStatusReadingPackage, false);
  runBar(0, kBarDownloadStart);
}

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

bool TInstallWorkflow::checkFreeSpace() {
  std::uint64_t mb = 0;
  if (!getFreeSpaceMB(p_.files, driveOf(state_.FTargetDir), mb) || mb >= kRequiredFreeMB) return true;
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
  p_.files.forceDirectories(state_.FTargetDir);
  return true;
}

void TInstallWorkflow::reportInstallStarted() {
  objects_.api->ReportInstall();
  state_.FInstallStatus = kInstallRunning;
}

bool TInstallWorkflow::obtainPackage() {
  package_ = getTempDir(p_.files) + config_.SoftId + kPackageExtension;
  deleteFileForced(p_.files, package_);                                             // 8
  if (resourceExists(p_.resources, kResourceZipFile, kResourceTypeFile)) return writeEmbeddedPackage();  // 9
  std::wstring url;
  if (!askDownloadAddress(url)) return false;                                        // 10
  return downloadPackage(url);                                                       // 11
}

bool TInstallWorkflow::writeEmbeddedPackage() {
  bool written = false;
  try {
    written = writeResourceToFile(p_.resources, p_.files, kResourceZipFile, kResourceTypeFile, package_);
  } catch (const EAppError& e) {
    log_.line(L"install: embedded package not written: " + e.message());
  }
  if (!written) {
    fail(kFailCreateResFile);
    return false;
  }
  log_.line(L"install: embedded package written to " + package_);
  return true;
}

bool TInstallWorkflow::askDownloadAddress(std::wstring& url) {
  status(kStatusAskingAddress);
  std::wstring version;
  TAPI& api = *objects_.api;
  if (!api.GetSoftDownloadInfo(url, version, packageSha256_)) {
    log_.line(L"install: no download address; allowing the installer through the firewall and asking again");
    allowThroughFirewall(p_.folders.moduleFileName());
    api.GetSoftDownloadInfo(url, version, packageSha256_);
    while (url.empty() && askYesNo(p_.boxes, window_.handle(), kCaptionWarning, kMsgRetryNetwork)) {
      log_.line(L"install: the user asked to try again");
      api.GetSoftDownloadInfo(url, version, packageSha256_);
    }
    if (url.empty()) {
      fail(kFailGetSoftDownloadInfo);
      return false;
    }
  }
  config_.Version = version;
  log_.line(L"install: download address " + url + L", version \"" + version + L"\"" +
            (packageSha256_.empty() ? L", no SHA-256 given" : L", SHA-256 " + packageSha256_));
  status(kStatusStarting);
  if (url.empty()) {
    fail(kFailUrlEmpty);
    return false;
  }
  return true;
}

bool TInstallWorkflow::downloadPackage(const std::wstring& url) {
  download_.OnWorkBegin = [this](std::int64_t total) { IdHTTP1WorkBegin(total); };
  download_.OnWork = [this](std::int64_t count) { IdHTTP1Work(count); };
  download_.OnWorkEnd = [this] { idhtp1WorkFinish(); };
  download_.OnNote = [this](const std::wstring& note) { log_.line(L"install: " + note); };
  // The waits between attempts keep the window alive.
  download_.OnPause = [this](unsigned ms) {
    const std::uint64_t until = p_.clock.tickMs() + ms;
    while (p_.clock.tickMs() < until) {
      window_.processMessages();
      p_.clock.sleep(kPausePumpMs);
    }
  };
  download_.ExpectedSha256 = packageSha256_;
  downloadStartMs_ = lastStatusMs_ = lastPumpMs_ = p_.clock.tickMs();
  received_ = 0;
  const bool ok = download_.downloadToFile(url, package_);
  const std::uint64_t ms = p_.clock.tickMs() - downloadStartMs_;
  const double seconds = static_cast<double>(ms) / 1000.0;
  log_.line(L"install: download " + std::wstring(ok ? L"done" : L"failed") + L", HTTP " +
            std::to_wstring(download_.responseCode()) + L", " + megabytesText(received_) + L" MB in " +
            oneDecimal(seconds) + L" s (" +
            megabytesText(ms ? static_cast<std::int64_t>(received_ * 1000 / static_cast<std::int64_t>(ms)) : 0) +
            L" MB/s)");
  if (ok) return true;
  fail(download_.hashMismatch() ? kFailHashMismatch : kFailDownloadZip);
  return false;
}

void TInstallWorkflow::IdHTTP1WorkBegin(std::int64_t workCountMax) {
  state_.FTmpWorkCountMax = workCountMax;
  log_.line(L"install: package size " + (workCountMax > 0 ? megabytesText(workCountMax) + L" MB" : L"not announced"));
  window_.processMessages();
}

void TInstallWorkflow::IdHTTP1Work(std::int64_t workCount) {
  received_ = workCount;
  const int before = window_.progress();
  window_.setProgress(downloadBarPosition(workCount, state_.FTmpWorkCountMax));
  const std::uint64_t now = p_.clock.tickMs();
  if (now - lastStatusMs_ >= kStatusRefreshMs) {
    lastStatusMs_ = now;
    const std::uint64_t ms = now - downloadStartMs_;
    const std::int64_t speed = ms ? workCount * 1000 / static_cast<std::int64_t>(ms) : 0;
    window_.setStatus(downloadStatusText(workCount, state_.FTmpWorkCountMax, speed, window_.text(kStatusDownloading)));
  }
  // A fast line brings thousands of small pieces a second; the window needs
  // its messages when something changed, and often enough to stay responsive.
  if (window_.progress() != before || now - lastPumpMs_ >= kDownloadPumpMs) {
    lastPumpMs_ = now;
    window_.processMessages();
  }
}

bool TInstallWorkflow::extract() {
  if (!config_.ConfigFileDeletedBeforeInstall.empty()) {                              // 12.1
    const bool deleted = deleteFileForced(p_.files, config_.ConfigFileDeletedBeforeInstall);
    log_.line(L"install: " + config_.ConfigFileDeletedBeforeInstall + (deleted ? L" deleted" : L" not deleted"));
  }
  window_.setProgress(kBarExtractStart);                                               // 12.2
  window_.processMessages();
  if (!p_.files.fileExists(package_)) {                                                // 12.3
    fail(kFailZipFileNotExist);
    return false;
  }
  recordFolderUse();
  TWrittenEntries written{{}, record_};
  TRecordingPackageFiles recording(p_.packageFiles, p_.files, written);
  TExtractServices services{recording, p_.extractionMessages, p_.decodeOemName};
  services.threads = p_.extractionThreads;
  services.nameKey = p_.nameKey;
  const std::uint64_t start = p_.clock.tickMs();
  const bool ok = extractPackage(package_, state_.FTargetDir, kPackagePassword,
                                 [this](void*, int percent) { unzipPercentDone(percent); }, services);
  installedBytes_ = written.bytes;
  log_.line(L"install: extraction " + std::wstring(ok ? L"done" : L"failed") + L": " +
            std::to_wstring(written.files - written.removed) + L" files written (" +
            megabytesText(static_cast<std::int64_t>(written.bytes.load())) + L" MB), " +
            std::to_wstring(written.removed) + L" removed again, on " + std::to_wstring(p_.extractionThreads) +
            L" threads, in " +
            std::to_wstring(p_.clock.tickMs() - start) + L" ms");
  if (ok) return true;                                                                 // 12.4
  fail(kFailUnzip);
  return false;
}

void TInstallWorkflow::recordFolderUse() {
  const auto earlier = readInstallRecord(p_.files, state_.FTargetDir);
  if (earlier) record_ = *earlier;
  record_.use = folderUseBeforeInstall(p_.files, p_.registry, state_.FTargetDir, config_.SoftId);
  if (record_.use == TFolderUse::Shared)
    log_.line(L"install: " + state_.FTargetDir + L" already holds other files; the uninstaller will remove only what "
              L"this installation writes");
}

void TInstallWorkflow::writeRecord() {
  for (const wchar_t* name : {kUninstallerFileName, kConfigDatName, kInstallRecordName})
    if (name == std::wstring(kInstallRecordName) || p_.files.fileExists(state_.FTargetDir + L"\\" + name))
      record_.files.insert(name);
  const bool written = writeInstallRecord(p_.files, state_.FTargetDir, record_);
  log_.line(L"install: record of " + std::to_wstring(record_.files.size()) + L" files " +
            (written ? L"written" : L"not written"));
}

void TInstallWorkflow::unzipPercentDone(int percent) {
  const int position = extractionBarPosition(percent);
  if (position == window_.progress()) return;
  window_.setProgress(position);
  window_.processMessages();
}

bool TInstallWorkflow::registerProduct() {
  status(kStatusRegistering, false);
  const std::uint64_t start = p_.clock.tickMs();
  try {
    registerSoftware({p_, config_, state_.FTargetDir, state_.ownDir, p_.folders.moduleFileName(), window_.handle(),
                      log_, installedBytes_});
  } catch (const EAppError& e) {
    log_.line(L"install: a registration step failed: " + e.message());
    state_.decideExitCode(exitcode::kRegistrationError);
    window_.showMessageBox(e.message());
    return false;
  }
  log_.line(L"install: registration done in " + std::to_wstring(p_.clock.tickMs() - start) + L" ms");
  writeRecord();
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
  for (;;) {
    long error = 0;
    const std::intptr_t process = startProgramWithName(p_.processes, mainProg, name, L"", &error);
    if (process) {
      p_.processes.closeHandle(static_cast<TProcessHandle>(process));
      log_.line(L"install: " + mainProg + L" started with the installer's rights");
      return;
    }
    log_.line(L"install: " + mainProg + L" did not start, error " + std::to_wstring(error));
    if (!window_.confirmBox(kMsgStartFailed, true)) {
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
  if (error > 0) {
    log_.line(L"install: start as the desktop user failed, error " + std::to_wstring(error) + L"; trying the shell");
    const std::intptr_t shell = p_.shell.shellExecute(0, kVerbOpen, mainProg, name, L"", kSwShowNormal);
    error = shell >= 32 ? 0 : static_cast<long>(shell);
  }
  if (error <= 0 || error > kLargestStartError) {
    log_.line(L"install: " + mainProg + L" started as the desktop user");
    return;
  }
  fail(kFailRunExe, error);
  window_.showMessageBox(kMsgStartFailed);
}

void TInstallWorkflow::allowThroughFirewall(const std::wstring& program) {
  try {
    allowProgramThroughFirewall(p_.firewall, program);
    log_.line(L"install: firewall rule for " + program);
  } catch (const EAppError& e) {
    // A firewall that refuses the rule must not stop the installation.
    log_.line(L"install: firewall rule for " + program + L" not added: " + e.message());
  }
}

void TInstallWorkflow::fail(const TInstallFailure& failure, long errorCode) {
  log_.line(std::wstring(L"install: failed with reason ") + failure.reason + L", error code " +
            std::to_wstring(errorCode) + (errorCode ? L" (" + p_.files.errorText(errorCode) + L")" : L""));
  objects_.api->ReportInstallFail(failure.reason, errorCode);
  for (const TThen step : failure.then) {
    switch (step) {
      case TThen::FailureMessage: window_.showMessageBox(kMsgInstallFailed); break;
      case TThen::ExtractionMessage: window_.showMessageBox(kMsgExtractionFailed); break;
      case TThen::CustomerServicePage: objects_.redirect->openInstallError_CustomerService(); break;
      case TThen::DamagedPackageNotice: p_.boxes.showAppMessage(kMsgPackageDamaged, kMbOk); break;
      case TThen::Nothing: break;
    }
  }
  state_.decideExitCode(failure.exitCode);
  if (failure.endsProcess) window_.postQuit(state_.exitCode);
}

}  // namespace ws
