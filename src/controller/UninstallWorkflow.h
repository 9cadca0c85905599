#pragma once
// Removing the product: the uninstall report, the uninstall entry, start with
// Windows, the after-uninstall script, the running program, the shortcuts,
// the data folder and the install directory, in that order. Whole folders are
// emptied only when they are ours: never a drive, a system or a user folder,
// and in a folder the product shared only what its installation wrote.
#include <functional>
#include <string>

#include "config/ConfigFile.h"
#include "controller/InstallLog.h"
#include "controller/InstallRecord.h"
#include "controller/InstallerPlatform.h"
#include "controller/InstallerWindow.h"

namespace ws {

inline constexpr wchar_t kSoftConfName[] = L"soft.conf";
inline constexpr wchar_t kPrintMarker[] = L"print";
// How long the after-uninstall script is waited for before the uninstallation goes on without it.
inline constexpr unsigned kAfterUninstallScriptLimitMs = 120000;

// Why a folder must not be emptied, or empty when it may be.
using TFolderRefusal = std::function<std::wstring(const std::wstring& folder)>;

class TUninstallWorkflow {
public:
  TUninstallWorkflow(TInstallerPlatform& platform, const TConfigFile& config, TInstallerState& state,
                     TServiceObjects& objects, IInstallerWindow& window, TInstallLog& log, TFolderRefusal folderCheck);

  // btnUninstallClick: the removal between its progress runs.
  void run();
  // The removal steps.
  void unregisterSoftware();

private:
  void runBar(int from, int to, unsigned pauseMs);
  void reportUninstall();
  void undoStartWithWindows(const std::wstring& mainProg);
  void runAfterUninstallScript();
  void deleteDataFolder();
  void deleteInstallDirectory();
  void deleteRecorded(const TInstallRecord& record);
  void deleteKnownFiles();
  // Entries still in the emptied folder, other than the running uninstaller
  // and what the rules keep (names beginning with ".", sub-folders when kept).
  int entriesLeftIn(const std::wstring& dir, bool withSubfolders);
  bool mayEmpty(const std::wstring& folder);

  TInstallerPlatform& p_;
  const TConfigFile& config_;
  TInstallerState& state_;
  TServiceObjects& objects_;
  IInstallerWindow& window_;
  TInstallLog& log_;
  TFolderRefusal folderCheck_;
  // Read before the entry is deleted: whether it names the install directory.
  bool entryNamesFolder_ = false;
  // Entries the removal meant to delete that are still there.
  int leftBehind_ = 0;
};

}  // namespace ws
