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
#include "controller/InstallerPlatform.h"
#include "controller/InstallerWindow.h"

namespace ws {

inline constexpr wchar_t kSoftConfName[] = L"soft.conf";
inline constexpr wchar_t kPrintMarker[] = L"print";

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
  bool mayEmpty(const std::wstring& folder);

  TInstallerPlatform& p_;
  const TConfigFile& config_;
  TInstallerState& state_;
  TServiceObjects& objects_;
  IInstallerWindow& window_;
  TInstallLog& log_;
  TFolderRefusal folderCheck_;
};

}  // namespace ws
