/*
 * Registers an extracted product with the system. registerSoftware calls the step functions in a
 * fixed order on one TRegistration, which carries the platform services, the configuration, the
 * paths, the log and an optional willWrite callback. Each step reads what it needs from the
 * TRegistration and writes its outcome to the log. The exported helpers at the end build the paths
 * and parameters the steps use.
 */
#include "controller/InstallSteps.h"

#include "common/AES.h"
#include "common/AppError.h"
#include "common/EmbeddedResources.h"
#include "common/TextHelpers.h"
#include "controller/Startup.h"
#include "system/Processes.h"
#include "system/RegistryRecords.h"
#include "system/ShellFiles.h"

namespace ws {
namespace {

const wchar_t* outcome(bool ok) { return ok ? L"done" : L"not done"; }

void createMainShortcuts(const TRegistration& r, const std::wstring& mainProg) {
  TInstallerPlatform& p = r.platform;
  // Both shortcuts are tried whatever the first one's outcome, and one log line reports the pair.
  const bool desktop = createDesktopShortcut(p.shell, p.files, mainProg, L"", r.config.ShortcutName);
  const bool programs =
      createProgramsShortcut(p.shell, p.files, mainProg, r.config.ProgramDirName, r.config.ShortcutName);
  r.log.line(std::wstring(L"register: desktop shortcut ") + outcome(desktop) + L", Start-menu shortcut " +
             outcome(programs));
}

void announce(const TRegistration& r, const std::wstring& relative) {
  // The callback is optional; when set, it hears the relative path before the file is written, so
  // whatever it records names the file even if writing is cut short.
  if (r.willWrite) r.willWrite(relative);
}

// The uninstaller the packer embedded (the program without its package,
// signed as the program is) when there is one, else a copy of the program.
void copyUninstaller(const TRegistration& r) {
  TInstallerPlatform& p = r.platform;
  const std::wstring target = uninstallerPath(r.targetDir);
  announce(r, kUninstallerFileName);
  // With an embedded uninstaller, the old file is deleted first and the resource is written in its
  // place; without one, the running program is copied over the target.
  const bool embedded = resourceExists(p.resources, kResourceUninstaller, kResourceTypeFile);
  bool written = false;
  try {
    if (embedded) deleteFileForced(p.files, target);
    written = embedded ? writeResourceToFile(p.resources, p.files, kResourceUninstaller, kResourceTypeFile, target)
                       : copyFileOverwrite(p.files, r.ownPath, target);
  } catch (const EAppError& e) {
    r.log.line(L"register: " + e.message());
  }
  // The shortcut is created whether or not the uninstaller was written.
  const bool linked = createProgramsShortcut(p.shell, p.files, target, r.config.ProgramDirName, kUninstallShortcutName);
  r.log.line(L"register: uninstaller " + target + (embedded ? L" (the embedded one, without the package) " : L" ") +
             outcome(written) + L", its shortcut " + outcome(linked));
}

void copyConfigDat(const TRegistration& r) {
  TInstallerPlatform& p = r.platform;
  // ownDir ends in a backslash, so the name joins it directly; targetDir does not, hence the
  // separator added below. Without a config.dat beside the program, the step does nothing and logs
  // nothing.
  const std::wstring source = r.ownDir + kConfigDatName;
  if (!p.files.fileExists(source)) return;
  announce(r, kConfigDatName);
  const bool copied = copyFileOverwrite(p.files, source, r.targetDir + L"\\" + kConfigDatName);
  r.log.line(std::wstring(L"register: config.dat copied ") + outcome(copied));
}

void registerAssociations(const TRegistration& r, const std::wstring& mainProg) {
  for (const auto& ext : r.config.AssociatedExts) {
    // Each extension gets its own class name and its own log line.
    const std::wstring cls = associationClassName(ext);
    registerFileAssociation(r.platform.registry, r.platform.shell, ext, cls, cls, mainProg, L"");
    r.log.line(L"register: file association " + ext + L" -> " + cls);
  }
}

void registerProtocol(const TRegistration& r, const std::wstring& mainProg) {
  // Runs only when a protocol root key name is configured.
  if (r.config.ProtocalRootKeyName.empty()) return;
  registerUrlProtocol(r.platform.registry, r.platform.shell, r.config.ProtocalRootKeyName, r.config.Protocalname,
                      mainProg);
  r.log.line(L"register: URL protocol " + r.config.ProtocalRootKeyName);
}

// Started by their full paths and without the shell: a bare name would be
// looked for in the current folder and the PATH, and the shell's file
// associations can be changed by the user.
void startHidden(const TRegistration& r, const TProcessStart& start, const std::wstring& what) {
  const TLaunch launch = r.platform.processes.create(start);
  // The handle is closed at once: the process is not waited for and its exit code is not checked.
  if (launch.process) r.platform.processes.closeHandle(launch.process);
  // A failed start logs the platform's error code from the launch.
  r.log.line(L"register: " + what + (launch.process ? L" started" : L" not started, error " + std::to_wstring(launch.error)));
}

void registerDlls(const TRegistration& r) {
  // Up to three DLLs, each run by its own hidden regsvr32; empty names are skipped.
  for (const std::wstring* dll : {&r.config.RegDllName, &r.config.RegDllName2, &r.config.RegDllName3}) {
    if (dll->empty()) continue;
    TProcessStart start;
    // regsvr32 is taken from the system folder by its full path, and that quoted path also leads
    // the command line.
    start.applicationName = getSystemDir(r.platform.folders) + L"\\" + kRegsvr32;
    start.commandLine = quoted(start.applicationName) + L" " + regsvr32Parameters(r.targetDir, *dll);
    start.showState = kSwHide;
    startHidden(r, start, L"regsvr32 for " + *dll);
  }
}

void registerStartWithWindows(const TRegistration& r, const std::wstring& mainProg) {
  const TConfigFile& c = r.config;
  if (!c.RunAtStartup) return;
  TInstallerPlatform& p = r.platform;
  // Without the service option, a start-up value naming the main program is written and the step
  // ends.
  if (!c.StartupByService) {
    setRunAtStartup(p.registry, c.SoftId, true, mainProg);
    r.log.line(L"register: start-up value " + c.SoftId);
    return;
  }
  // A missing service name is reported, but securing the folder and creating and starting the
  // service are still attempted.
  if (c.ServiceName.empty()) {
    r.log.line(L"register: no service name configured");
    showPlainMessage(p.boxes, r.log, r.silent, kMsgServiceNameMissing);
  }
  const std::wstring program = serviceProgramPath(c, r.targetDir);
  // The system runs it with its own rights: only administrators may change
  // its folder, wherever that is.
  const std::wstring folder = stripTrailingBackslash(extractFileDir(program));
  // Whether the access list was set is only logged; the service is created either way.
  const bool secured = p.files.setFolderAccess(folder, kProtectedFolderAccess);
  r.log.line(L"register: " + folder + (secured ? L" made writable for administrators only" : L": its access list could not be set"));
  const bool created = createAutoStartService(p.services, c.ServiceName, c.ServiceDisplayName, program);
  const bool started = startServiceAuto(p.services, c.ServiceName);
  r.log.line(L"register: service " + c.ServiceName + L" (" + program + L") created " + outcome(created) +
             L", started " + outcome(started));
}

void startAssociationProgram(const TRegistration& r) {
  // Runs only for the product whose id the build carries, and opens the program the build names
  // with the association argument.
  if (r.config.SoftId != decodeConstant(r.platform.build.assocProductIdHex)) return;
  const std::wstring program = r.targetDir + L"\\" + decodeConstant(r.platform.build.assocFileNameHex);
  r.platform.shell.shellExecute(r.mainWindow, kVerbOpen, program, kAssociationProgramArgument, L"", kSwShowNormal);
  r.log.line(L"register: association program started: " + program);
}

void writeUninstallRecord(const TRegistration& r, const std::wstring& mainProg) {
  const TConfigFile& c = r.config;
  // A value that cannot be written shows its status code; a silent run only logs it.
  TRunMessageBoxes boxes(r.platform.boxes, r.log, r.silent);
  writeUninstallEntry(r.platform.registry, boxes, c.SoftId, c.ShortcutName, mainProg, r.targetDir,
                      c.Version, kPublisherBlank);
  // The quiet uninstall command is the quoted uninstaller path followed by the short silent
  // switch.
  const std::wstring quietCommand = quoted(uninstallerPath(r.targetDir)) + L" " + kArgSilentShort;
  // The size is in kilobytes, rounded up: 1025 bytes give (1025 + 1023) / 1024 = 2.
  writeUninstallDetails(r.platform.registry, c.SoftId, quietCommand, r.targetDir, (r.installedBytes + 1023) / 1024,
                        r.platform.clock.localDate());
  r.log.line(L"register: uninstall entry HKLM\\" + uninstallKeyPath(c.SoftId) + L" version \"" + c.Version + L"\"");
}

void startSettings(const TRegistration& r, const std::wstring& mainProg) {
  if (r.config.RunParamForSetting.empty()) return;
  // The main program is started once more with the configured settings argument, owned by the main
  // window.
  r.platform.shell.shellExecute(r.mainWindow, kVerbOpen, mainProg, r.config.RunParamForSetting, L"", kSwShowNormal);
  r.log.line(L"register: settings start with " + r.config.RunParamForSetting);
}

void startAfterInstallScripts(const TRegistration& r) {
  for (const std::wstring* script : {&r.config.AfterInstBat1, &r.config.AfterInstBat2}) {
    if (script->empty()) continue;
    // Script names are relative to the install directory. Each script is started hidden, with the
    // system folder handed to hiddenScriptStart, and is not waited for.
    startHidden(r, hiddenScriptStart(getSystemDir(r.platform.folders), r.targetDir + L"\\" + *script),
                L"after-install script " + *script);
  }
}

}  // namespace

std::wstring getMainProgPath(const TConfigFile& config, const std::wstring& targetDir) {
  // No separator is added, so MainProgPath must supply any that is needed after targetDir.
  return targetDir + config.MainProgPath + config.MainProg;
}

std::wstring uninstallerPath(const std::wstring& targetDir) { return targetDir + L"\\" + kUninstallerFileName; }

std::wstring regsvr32Parameters(const std::wstring& targetDir, const std::wstring& dllName) {
  return kRegsvr32Silent + quoted(targetDir + L"\\" + dllName);
}

std::wstring associationClassName(const std::wstring& extension) {
  // The first character is dropped (the dot of ".zip"); an empty extension gives "File".
  return (extension.empty() ? extension : extension.substr(1)) + L"File";
}

std::wstring serviceProgramPath(const TConfigFile& config, const std::wstring& targetDir) {
  return extractFileDir(getMainProgPath(config, targetDir)) + config.ServiceExeFileName;
}

void registerSoftware(const TRegistration& r) {
  // The main program's path is computed once and shared by every step that points at the main
  // program.
  const std::wstring mainProg = getMainProgPath(r.config, r.targetDir);
  createMainShortcuts(r, mainProg);           // 1, 2
  copyUninstaller(r);                         // 3, 4
  copyConfigDat(r);                           // 5
  registerAssociations(r, mainProg);          // 6
  registerProtocol(r, mainProg);              // 7
  registerDlls(r);                            // 8
  registerStartWithWindows(r, mainProg);      // 9
  startAssociationProgram(r);                 // 10
  writeUninstallRecord(r, mainProg);          // 11
  startSettings(r, mainProg);                 // 12
  startAfterInstallScripts(r);                // 13
}

}  // namespace ws
