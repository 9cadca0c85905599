#include "system/Processes.h"

#include "common/AppError.h"
#include "common/Folders.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// Upper case of ASCII letters only, as the platform's name comparison does.
std::wstring asciiUpper(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return out;
}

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

std::intptr_t launchAsDesktopUser(IProcesses& processes, const std::wstring& commandLine, bool show,
                                  const std::wstring& currentDir, bool wait, long& errorCode) {
  THandleGuard shell(processes, isVistaOrLater(processes) ? findProcessByName(processes, kDesktopShellExe) : 0);
  return launchWithTokenOf(processes, shell.get(), commandLine, show, currentDir, wait, errorCode, true);
}

std::intptr_t launchWithOwnToken(IProcesses& processes, const std::wstring& commandLine, bool show,
                                 const std::wstring& currentDir, bool wait) {
  long ignored = 0;
  return launchWithTokenOf(processes, kCurrentProcess, commandLine, show, currentDir, wait, ignored, false);
}

TProcessHandle findProcessByName(IProcesses& processes, const std::wstring& exeName) {
  const std::wstring wanted = asciiUpper(exeName);
  for (const auto& entry : processes.processes()) {
    if (asciiUpper(entry.exeName) == wanted) return processes.openProcess(entry.pid, kProcessQueryInformation);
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

TShellRun runCommandHiddenAndWait(IShell& shell, const std::wstring& command, unsigned timeoutMs,
                                  const std::function<void()>& whileWaiting) {
  const TShellRun run = shell.runHiddenAndWait(kCommandInterpreter, L"/c " + command, timeoutMs, whileWaiting);
  if (!run.started) throw EAppError(systemErrorMessage(run.lastError, run.errorText));
  return run;
}

bool killProcessesByName(IProcesses& processes, const std::wstring& exeName) {
  const std::wstring wanted = asciiUpper(exeName);
  bool allEnded = true;
  for (const auto& entry : processes.processes()) {
    if (asciiUpper(trimControl(entry.exeName)) != wanted) continue;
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
