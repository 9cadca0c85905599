#include "system/Processes.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Folders.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// How long a script is waited for at a time before the caller's windows get their turn.
constexpr unsigned kScriptWaitSliceMs = 50;

// Releases a handle the call produced on every way out.
class THandleGuard {
public:
  THandleGuard(IProcesses& processes, TProcessHandle handle) : processes_(processes), handle_(handle) {}
  ~THandleGuard() {
    if (handle_ != 0 && handle_ != kCurrentProcess) processes_.closeHandle(handle_);
  }
  THandleGuard(const THandleGuard&) = delete;
  THandleGuard& operator=(const THandleGuard&) = delete;
  TProcessHandle get() const { return handle_; }

private:
  IProcesses& processes_;
  TProcessHandle handle_;
};

// The common steps of the two token launches. `reportCopyFailure` decides
// whether a token that cannot be copied sets the error code.
std::intptr_t launchWithTokenOf(IProcesses& processes, TProcessHandle source, const std::wstring& commandLine,
                                bool show, const std::wstring& currentDir, bool wait, long& errorCode,
                                bool reportCopyFailure) {
  errorCode = 0;
  TProcessStart start;
  start.commandLine = commandLine;
  start.currentDirectory = currentDir;
  start.showState = show ? kSwShowNormal : kSwHide;
  TLaunch launch;
  if (isVistaOrLater(processes)) {
    bool tokenCopied = false;
    launch = processes.createWithTokenOf(source, start, tokenCopied);
    if (!tokenCopied) {
      if (reportCopyFailure) errorCode = launch.error;
      return 0;
    }
  } else {
    start.creationFlags = kCreateDefaultErrorMode;
    launch = processes.create(start);
  }
  if (launch.process == 0) {
    errorCode = launch.error;
    return 0;
  }
  if (!wait) return static_cast<std::intptr_t>(launch.process);
  THandleGuard process(processes, launch.process);
  return static_cast<std::intptr_t>(processes.waitForExit(process.get()));
}

}  // namespace

bool isVistaOrLater(IProcesses& processes) { return processes.majorVersion() > 5; }

TProcessHandle findDesktopShell(IProcesses& processes) {
  if (const std::uint32_t pid = processes.shellWindowProcess())
    if (const TProcessHandle shell = processes.openProcess(pid, kProcessQueryInformation)) return shell;
  std::uint32_t own = 0;
  if (!processes.sessionOf(processes.currentProcessId(), own)) return 0;
  const std::wstring wanted = asciiUpperCase(kDesktopShellExe);
  for (const auto& entry : processes.processes()) {
    std::uint32_t session = 0;
    if (asciiUpperCase(entry.exeName) == wanted && processes.sessionOf(entry.pid, session) && session == own)
      return processes.openProcess(entry.pid, kProcessQueryInformation);
  }
  return 0;
}

std::intptr_t launchAsDesktopUser(IProcesses& processes, const std::wstring& commandLine, bool show,
                                  const std::wstring& currentDir, bool wait, long& errorCode) {
  THandleGuard shell(processes, isVistaOrLater(processes) ? findDesktopShell(processes) : 0);
  return launchWithTokenOf(processes, shell.get(), commandLine, show, currentDir, wait, errorCode, true);
}

std::intptr_t launchWithOwnToken(IProcesses& processes, const std::wstring& commandLine, bool show,
                                 const std::wstring& currentDir, bool wait) {
  long ignored = 0;
  return launchWithTokenOf(processes, kCurrentProcess, commandLine, show, currentDir, wait, ignored, false);
}

TProcessHandle findProcessByName(IProcesses& processes, const std::wstring& exeName) {
  const std::wstring wanted = asciiUpperCase(exeName);
  for (const auto& entry : processes.processes()) {
    if (asciiUpperCase(entry.exeName) == wanted) return processes.openProcess(entry.pid, kProcessQueryInformation);
  }
  return 0;
}

std::wstring programWithNameCommandLine(const std::wstring& exePath, const std::wstring& name,
                                        const std::wstring& tail) {
  return L"\"" + exePath + L"\" \"" + name + L"\" " + tail;
}

std::intptr_t startProgramWithName(IProcesses& processes, const std::wstring& exePath, const std::wstring& name,
                                   const std::wstring& tail, long* lastError) {
  TProcessStart start;
  start.applicationName = exePath;
  start.commandLine = programWithNameCommandLine(exePath, name, tail);
  start.creationFlags = kNormalPriorityClass;
  start.currentDirectory = stripTrailingBackslash(extractFileDir(exePath));
  start.showState = kSwShow;
  const TLaunch launch = processes.create(start);
  if (lastError) *lastError = launch.error;
  return static_cast<std::intptr_t>(launch.process);
}

std::intptr_t shellOpen(IShell& shell, const std::wstring& path, int showCommand) {
  return shell.shellExecute(0, L"open", path, L"", L"", showCommand);
}

void openUrlMaximized(IShell& shell, const std::wstring& url) {
  shell.shellExecute(0, L"open", url, L"", L"", kSwShowMaximized);
}

std::wstring systemErrorMessage(long code, const std::wstring& systemText) {
  return formatMessage(kMsgSystemError, code) + L"\r\n" + systemText;
}

std::wstring scriptCommandLine(const std::wstring& systemDir, const std::wstring& script) {
  return quoted(stripTrailingBackslash(systemDir) + L"\\" + kCommandInterpreter) + L" " + kScriptSwitches + L"\"" +
         quoted(script) + L"\"";
}

TProcessStart hiddenScriptStart(const std::wstring& systemDir, const std::wstring& script) {
  TProcessStart start;
  start.applicationName = stripTrailingBackslash(systemDir) + L"\\" + kCommandInterpreter;
  start.commandLine = scriptCommandLine(systemDir, script);
  start.creationFlags = kCreateNoWindow;
  start.currentDirectory = stripTrailingBackslash(extractFileDir(script));
  start.showState = kSwHide;
  return start;
}

TScriptRun runCommandHiddenAndWait(IProcesses& processes, const std::wstring& systemDir, const std::wstring& script,
                                   unsigned timeoutMs, const std::function<void()>& whileWaiting) {
  const TLaunch launch = processes.create(hiddenScriptStart(systemDir, script));
  if (launch.process == 0) throw EAppError(systemErrorMessage(launch.error, processes.errorText(launch.error)));
  THandleGuard process(processes, launch.process);
  TScriptRun run;
  if (timeoutMs == kWaitWithoutLimit && !whileWaiting) {
    run.exitCode = processes.waitForExit(process.get());
    return run;
  }
  for (unsigned waited = 0;;) {
    const unsigned slice =
        timeoutMs == kWaitWithoutLimit ? kScriptWaitSliceMs : std::min(kScriptWaitSliceMs, timeoutMs - waited);
    if (processes.waitForExitWithin(process.get(), slice)) {
      run.exitCode = processes.waitForExit(process.get());
      return run;
    }
    waited += slice;
    if (timeoutMs != kWaitWithoutLimit && waited >= timeoutMs) {
      run.timedOut = true;
      return run;
    }
    if (whileWaiting) whileWaiting();
  }
}

bool killProcessesByName(IProcesses& processes, const std::wstring& exeName) {
  const std::wstring wanted = asciiUpperCase(exeName);
  bool allEnded = true;
  for (const auto& entry : processes.processes()) {
    if (asciiUpperCase(trimControl(entry.exeName)) != wanted) continue;
    enablePrivilege(processes, kCurrentProcess, kDebugPrivilege);
    THandleGuard process(processes, processes.openProcess(entry.pid, kProcessTerminate));
    if (process.get() == 0 || !processes.terminate(process.get(), 1)) allEnded = false;
  }
  return allEnded;
}

bool enablePrivilege(IProcesses& processes, TProcessHandle process, const std::wstring& privilegeName) {
  return processes.enablePrivilege(process, privilegeName);
}

}  // namespace ws
