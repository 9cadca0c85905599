#pragma once
// An installation as one transaction: before anything of the machine changes
// the change is in the journal (a file created, a file replaced, which is
// kept aside on the same volume, a folder, a registry key or value, a link,
// a service), so that a failure or a cancel puts everything back as it was,
// and the next run of the same product does so for a run that was killed.
// A completed installation deletes what it kept aside; files still in use
// are then replaced, or deleted, at the next restart.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "controller/InstallJournal.h"
#include "controller/InstallLog.h"
#include "controller/InstallerPlatform.h"
#include "controller/JournalingAdapters.h"

namespace ws {

// Made in the install directory when the first file is kept aside; only
// administrators can open it, and it never holds anything once the run ends
// (but the files in use that go at the next restart).
inline constexpr wchar_t kAsideFolderName[] = L"~setup-rollback";
// A file outside the install directory's volume (a link) is kept in the journal itself, up to this size.
inline constexpr std::size_t kCopiedFileLimit = 8u << 20;

// Where a file of the package is written.
struct TFilePlace {
  // In use, and it could not be moved aside: its new content waits in the
  // aside folder, under stagedName, for the next restart.
  bool staged = false;
  std::wstring stagedName;
};

class TInstallTransaction final : public IChangeJournal {
public:
  TInstallTransaction(TInstallerPlatform& platform, TInstallLog& log);
  // What is not committed is rolled back.
  ~TInstallTransaction() override;
  TInstallTransaction(const TInstallTransaction&) = delete;
  TInstallTransaction& operator=(const TInstallTransaction&) = delete;

  // Opens the journal of softId's installation into dir (made when missing).
  // ownFiles: what an earlier installation of the product wrote there
  // (relative paths), which may be replaced even when it is read-only.
  void begin(const std::wstring& softId, const std::wstring& dir, const std::set<std::wstring>& ownFiles);
  bool active() const { return state_ == TState::Open; }

  // Before the package's file at `relative` is written (from any thread): an
  // existing one is moved aside, or, when it is in use and cannot be, the new
  // one goes aside until the next restart. A read-only file that is not the
  // product's own is left as it is (the package then fails on it).
  TFilePlace placeFile(const std::wstring& relative);
  // The folder the staged files are written to.
  std::wstring asideFolder() const;

  // An upgrade: the earlier version's files the new one no longer has are
  // moved aside (those in use go at the next restart), then its folders
  // that are left empty are removed. Paths relative to the install
  // directory, folders the deepest first. The number of files removed.
  int removeLeftovers(const std::vector<std::wstring>& files, const std::vector<std::wstring>& folders);

  // A running service stopped before the files are replaced: started again
  // when the run ends, if nothing else started it.
  void serviceStopped(const std::wstring& name);
  // A service the registration may make: removed again on a rollback when it was not there before.
  void serviceMayBeMade(const std::wstring& name);

  // The platform whose files, registry and shell tell the journal before each change.
  TInstallerPlatform& journaled() { return *journaled_; }

  // Keeps what the installation did; true when files in use complete it at the next restart.
  bool commit();
  // Puts back what the installation changed; why goes to the log.
  void rollBack(const std::wstring& why);

  void beforeFileChange(const std::wstring& path) override;
  void beforeAttributes(const std::wstring& path) override;
  void beforeFolderMade(const std::wstring& path) override;
  void beforeFolderRemoved(const std::wstring& path) override;
  void beforeMove(const std::wstring& from, const std::wstring& to) override;
  void beforeKeyMade(HKeyRoot root, std::uint32_t view, const std::wstring& path) override;
  void beforeValueChange(HKeyRoot root, std::uint32_t view, const std::wstring& path, const std::wstring& name,
                         const std::optional<TRegValue>& before) override;

private:
  enum class TState { Idle, Open, Closed };
  bool keepAside(const std::wstring& full);
  bool makeAsideFolder();
  std::wstring nextAsideName();
  void copyAside(const std::wstring& full);
  // Once per path and kind: the first state is the one to put back.
  bool firstTime(const std::wstring& what);
  void openJournalFile();
  void end();
  TJournalTools tools();

  TInstallerPlatform& p_;
  TInstallLog& log_;
  TJournal journal_;
  TJournalingFiles files_{p_.files, *this};
  TJournalingRegistry registry_{p_.registry, *this};
  TJournalingShell shell_{p_.shell, *this};
  std::unique_ptr<TInstallerPlatform> journaled_;
  TState state_ = TState::Idle;
  std::wstring softId_;
  std::wstring dir_;
  std::set<std::wstring> ownFiles_;  // upper case, relative
  mutable std::recursive_mutex mutex_;
  std::map<std::wstring, TFilePlace> placed_;  // upper-case full path → where it went
  std::set<std::wstring> told_;
  std::wstring aside_;
  bool asideRefused_ = false;
  unsigned asideCount_ = 0;
};

// A run of softId's installation that ended half way (killed, the power gone)
// is rolled back; one that had completed is completed. The first thing a
// run of the product's setup program or uninstaller does; logged.
void recoverInterruptedInstallation(TInstallerPlatform& platform, const std::wstring& softId, TInstallLog& log);

}  // namespace ws
