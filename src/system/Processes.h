#pragma once
// Starting, finding and stopping processes: the desktop user's token launch,
// the installer's own token, quoted program starts, shell opens and batch
// scripts run through the system's command interpreter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "system/Shell.h"

namespace ws {

using TProcessHandle = std::uintptr_t;  // 0 = none
// The pseudo handle of the calling process, as GetCurrentProcess gives it.
inline constexpr TProcessHandle kCurrentProcess = ~TProcessHandle(0);

inline constexpr std::uint32_t kProcessTerminate = 0x0001;
inline constexpr std::uint32_t kProcessQueryInformation = 0x0400;
inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
inline constexpr std::uint32_t kSynchronize = 0x00100000;
inline constexpr std::uint32_t kNormalPriorityClass = 0x20;
inline constexpr std::uint32_t kCreateDefaultErrorMode = 0x04000000;
inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;

inline constexpr wchar_t kDesktopShellExe[] = L"Explorer.exe";
inline constexpr wchar_t kDebugPrivilege[] = L"SeDebugPrivilege";
inline constexpr wchar_t kCommandInterpreter[] = L"cmd.exe";
// No AutoRun commands from the registry (the user's own among them), delayed
// expansion off as Windows has it by default, run the rest and end.
inline constexpr wchar_t kScriptSwitches[] = L"/d /v:off /c ";
inline constexpr wchar_t kMsgSystemError[] = L"System Error.  Code: %d.";

struct TProcessEntry {
  std::uint32_t pid = 0;
  std::wstring exeName;
};

// A started process: its handle (0 when the start failed) and the last error.
struct TLaunch {
  TProcessHandle process = 0;
  long error = 0;
};

struct TProcessStart {
  std::wstring applicationName;  // empty = none
  std::wstring commandLine;
  std::uint32_t creationFlags = 0;
  std::wstring currentDirectory;  // empty = none
  int showState = kSwShowNormal;
};

class IProcesses {
public:
  virtual ~IProcesses() = default;
  // The major version the platform reports to the program.
  virtual unsigned majorVersion() = 0;
  // A snapshot of the running processes; empty when it cannot be taken.
  virtual std::vector<TProcessEntry> processes() = 0;
  virtual TProcessHandle openProcess(std::uint32_t pid, std::uint32_t access) = 0;
  virtual void closeHandle(TProcessHandle handle) = 0;
  virtual bool terminate(TProcessHandle process, std::uint32_t exitCode) = 0;
  virtual bool enablePrivilege(TProcessHandle process, const std::wstring& privilegeName) = 0;
  // Takes the token of `source` (MAXIMUM_ALLOWED), makes a primary copy and
  // starts the command line with CreateProcessWithTokenW, looked up at each
  // call. Tokens and the thread handle are closed; the process handle is the
  // caller's. `tokenCopied` tells whether the failure came after the copy.
  virtual TLaunch createWithTokenOf(TProcessHandle source, const TProcessStart& start, bool& tokenCopied) = 0;
  // CreateProcessW; the thread handle is closed, the process handle is the caller's.
  virtual TLaunch create(const TProcessStart& start) = 0;
  // Waits without limit and returns the exit code.
  virtual std::uint32_t waitForExit(TProcessHandle process) = 0;
  // True when the process (opened with kSynchronize) ended within timeoutMs.
  virtual bool waitForExitWithin(TProcessHandle process, unsigned timeoutMs) = 0;
  // The process that owns the shell window of this desktop (GetShellWindow);
  // 0 when there is none.
  virtual std::uint32_t shellWindowProcess() = 0;
  // The session the process runs in; false when it cannot be told.
  virtual bool sessionOf(std::uint32_t pid, std::uint32_t& session) = 0;
  virtual std::uint32_t currentProcessId() = 0;
  // The full path of the process's program; empty when it cannot be had.
  virtual std::wstring imagePath(std::uint32_t pid) = 0;
  // Asks the process to close as the user would, through WM_CLOSE to its
  // visible top-level windows; false when it has none.
  virtual bool askToClose(std::uint32_t pid) = 0;
  // The system's text for an error code.
  virtual std::wstring errorText(long code) = 0;
};

bool isVistaOrLater(IProcesses& processes);
// The shell of this program's own desktop and session, opened with query
// rights for the caller to close: the owner of the shell window, else an
// Explorer.exe of the same session (never one of another user's); 0 when none.
TProcessHandle findDesktopShell(IProcesses& processes);
// Starts commandLine with the token of the desktop shell; the process handle,
// which the caller owns (IProcesses::closeHandle), or the exit code when
// waiting; 0 with errorCode set on failure.
std::intptr_t launchAsDesktopUser(IProcesses& processes, const std::wstring& commandLine, bool show,
                                  const std::wstring& currentDir, bool wait, long& errorCode);
std::intptr_t launchWithOwnToken(IProcesses& processes, const std::wstring& commandLine, bool show,
                                 const std::wstring& currentDir, bool wait);
// The first process of that file name (letter case ignored), opened with query
// rights for the caller to close; 0 when none.
TProcessHandle findProcessByName(IProcesses& processes, const std::wstring& exeName);
// `"<exePath>" "<name>" <tail>`, started in the program's own folder; the
// process handle (the caller's to close) or 0.
std::wstring programWithNameCommandLine(const std::wstring& exePath, const std::wstring& name,
                                        const std::wstring& tail);
// lastError, when given, receives the system's error code of a failed start.
std::intptr_t startProgramWithName(IProcesses& processes, const std::wstring& exePath, const std::wstring& name,
                                   const std::wstring& tail, long* lastError = nullptr);
std::intptr_t shellOpen(IShell& shell, const std::wstring& path, int showCommand);
void openUrlMaximized(IShell& shell, const std::wstring& url);
// The command line that runs a batch script: the system's command interpreter
// by its full path, and the script in doubled quotes, which cmd strips once
// and keeps: `"<system>\cmd.exe" /d /v:off /c ""C:\a (x) & b\s.bat""`.
std::wstring scriptCommandLine(const std::wstring& systemDir, const std::wstring& script);
// A hidden start of the script in its own folder, without the shell (whose
// file associations the user can change).
TProcessStart hiddenScriptStart(const std::wstring& systemDir, const std::wstring& script);

inline constexpr unsigned kWaitWithoutLimit = 0xFFFFFFFFu;
// The outcome of a script that was waited for.
struct TScriptRun {
  bool timedOut = false;  // still running when the wait ended; left running
  std::uint32_t exitCode = 0;
};
// Runs the script hidden and waits for it, at most timeoutMs, running
// whileWaiting between short waits so that the caller's windows live; raises
// "System Error" with the system's text when it cannot start.
TScriptRun runCommandHiddenAndWait(IProcesses& processes, const std::wstring& systemDir, const std::wstring& script,
                                   unsigned timeoutMs = kWaitWithoutLimit,
                                   const std::function<void()>& whileWaiting = {});
std::wstring systemErrorMessage(long code, const std::wstring& systemText);
// Terminates every process of that name with exit code 1; true when each one ended.
bool killProcessesByName(IProcesses& processes, const std::wstring& exeName);
bool enablePrivilege(IProcesses& processes, TProcessHandle process, const std::wstring& privilegeName);

}  // namespace ws
