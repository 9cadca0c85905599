#pragma once
// Starting, finding and stopping processes: the desktop user's token launch,
// the installer's own token, quoted program starts, shell opens and the
// hidden command that is waited for.
#include <cstdint>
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

inline constexpr wchar_t kDesktopShellExe[] = L"Explorer.exe";
inline constexpr wchar_t kDebugPrivilege[] = L"SeDebugPrivilege";
inline constexpr wchar_t kCommandInterpreter[] = L"cmd.exe";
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
  virtual std::uint32_t currentProcessId() = 0;
  // The full path of the process's program; empty when it cannot be had.
  virtual std::wstring imagePath(std::uint32_t pid) = 0;
  // Asks the process to close as the user would, through WM_CLOSE to its
  // visible top-level windows; false when it has none.
  virtual bool askToClose(std::uint32_t pid) = 0;
};

bool isVistaOrLater(IProcesses& processes);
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
// Runs "cmd.exe /c <command>" hidden and waits for it (at most timeoutMs,
// running whileWaiting as messages arrive); raises "System Error" with the
// system's text when it cannot start.
TShellRun runCommandHiddenAndWait(IShell& shell, const std::wstring& command, unsigned timeoutMs = kWaitWithoutLimit,
                                  const std::function<void()>& whileWaiting = {});
std::wstring systemErrorMessage(long code, const std::wstring& systemText);
// Terminates every process of that name with exit code 1; true when each one ended.
bool killProcessesByName(IProcesses& processes, const std::wstring& exeName);
bool enablePrivilege(IProcesses& processes, TProcessHandle process, const std::wstring& privilegeName);

}  // namespace ws
