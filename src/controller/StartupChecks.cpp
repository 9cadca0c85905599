/*
 * Start-up checks over the platform interfaces: a Windows-version gate, a registry lookup for an
 * existing installation that may ask the user in a modal dialog, and ending the main program's
 * processes. The functions share no state. The form's start-up decides the order they run in and
 * what follows from each result.
 */
#include "controller/StartupChecks.h"

#include "controller/InstallerTexts.h"
#include "system/Processes.h"
#include "system/RegistryRecords.h"
#include "ui/UntCheckIfInstalled.h"

namespace ws {

bool windowsVersionAccepted(IProcesses& processes, const TConfigFile& config) {
  return config.XPSupported || isVistaOrLater(processes);
}

TExistingInstallation checkExistingInstallation(TInstallerPlatform& platform, ui::TUiContext& ui,
                                                const TConfigFile& config, bool silent, TInstallLog& log) {
  // An empty path means no installation is recorded, and None lets start-up go on as a fresh
  // install.
  const std::wstring installed = readInstalledIconPath(platform.registry, config.SoftId);
  if (installed.empty()) return TExistingInstallation::None;
  log.line(L"start: an installation exists, main program " + installed);
  if (silent) return TExistingInstallation::Reinstall;
  int answer = ui::kModalResultNone;
  {
    ui::TFrmCheckIfInstall dialog(ui, localText(ui, kMsgAlreadyInstalled));
    answer = dialog.showModal();
  }
  // Any answer other than OK, closing the dialog included, is taken as reinstalling.
  if (answer != ui::kModalResultOk) {
    log.line(L"start: the user chose to install again");
    return TExistingInstallation::Reinstall;
  }
  log.line(L"start: the user chose to open the installed program");
  shellOpen(platform.shell, installed, kSwShowNormal);
  return TExistingInstallation::OpenInstalled;
}

void stopRunningMainProgram(IProcesses& processes, const TConfigFile& config, TInstallLog& log) {
  // A configuration without a main program name has nothing to end.
  if (config.MainProg.empty()) return;
  if (!killProcessesByName(processes, config.MainProg))
    log.line(L"start: a running " + config.MainProg + L" could not be ended");
}

}  // namespace ws
