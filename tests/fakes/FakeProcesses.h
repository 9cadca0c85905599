/*
 * Simulates the process calls with a table that tests fill through addProcess and addProgram and
 * then inspect. Handles come from newHandle and stay in `open` until closeHandle; terminate and
 * timed waits work only through such handles, while lookups by pid read `table` directly. Every
 * launch is recorded in `launches`, even when launchError or a missing token source makes it fail.
 * A successful launch adds a running process whose life in timed waits is set by launchedSlices.
 */
#pragma once
// A process table: running programs by name, the launches made with their
// command lines and token sources, terminations and open handles.
#include <map>
#include <set>
#include <vector>

#include "system/Processes.h"

namespace ws::fakes {

class FakeProcesses final : public IProcesses {
public:
  enum class LaunchKind { Token, Plain };
  struct Launch {
    LaunchKind kind = LaunchKind::Plain;
    std::uint32_t tokenSourcePid = 0;  // 0 = no source, kOwnPid = the installer itself
    TProcessStart start;
  };
  struct Process {
    std::uint32_t pid = 0;
    std::wstring exeName;
    bool running = true;
    bool terminable = true;
    std::uint32_t exitCode = 0;
    std::uint32_t session = kOwnSession;
    std::wstring image;             // the program's full path; empty: unknown
    bool closesWhenAsked = false;   // has a window and ends on WM_CLOSE
    int closeRequests = 0;
    int slicesToRun = -1;           // timed waits it outlives, then ends; negative: ends only when ended
  };
  // Stands for the program under test in currentProcessId, sessionOf and the launch records; table
  // pids are numbered from 100 instead.
  static constexpr std::uint32_t kOwnPid = 0xFFFFFFFF;
  static constexpr std::uint32_t kOwnSession = 1;

  std::uint32_t addProcess(const std::wstring& exeName, bool terminable = true, std::uint32_t session = kOwnSession) {
    Process p;
    p.pid = nextPid_++;
    p.exeName = exeName;
    p.terminable = terminable;
    p.session = session;
    table.push_back(p);
    return p.pid;
  }
  // A process whose program lies at imagePath.
  std::uint32_t addProgram(const std::wstring& imagePath, bool closesWhenAsked = false, bool terminable = true) {
    // The exe name is what follows the last slash or backslash. With neither present, find_last_of
    // gives npos and npos + 1 wraps to 0, so "x.exe" stays whole, while "C:\app\x.exe" gives
    // "x.exe".
    const std::uint32_t pid = addProcess(imagePath.substr(imagePath.find_last_of(L"\\/") + 1), terminable);
    table.back().image = imagePath;
    table.back().closesWhenAsked = closesWhenAsked;
    return pid;
  }
  Process* process(std::uint32_t pid) {
    for (auto& p : table)
      if (p.pid == pid) return &p;
    return nullptr;
  }
  const Process* process(std::uint32_t pid) const {
    for (const auto& p : table)
      if (p.pid == pid) return &p;
    return nullptr;
  }

  unsigned majorVersion() override { return major; }
  std::vector<TProcessEntry> processes() override {
    // Counts each snapshot; ended processes are left out of the list but stay in table.
    ++snapshots;
    std::vector<TProcessEntry> out;
    for (const auto& p : table)
      if (p.running) out.push_back({p.pid, p.exeName});
    return out;
  }
  TProcessHandle openProcess(std::uint32_t pid, std::uint32_t access) override {
    const Process* p = process(pid);
    // Returns 0 for an unknown or ended pid; the access is stored unchecked for terminate to read
    // later.
    if (!p || !p->running) return 0;
    return newHandle(pid, access);
  }
  void closeHandle(TProcessHandle handle) override {
    // An unknown or already-closed handle is counted as a bad close instead of failing.
    if (!open.erase(handle)) ++badCloses;
  }
  bool terminate(TProcessHandle handle, std::uint32_t exitCode) override {
    const auto it = open.find(handle);
    // Needs an open handle carrying the kProcessTerminate bit; a process that is not terminable,
    // or has already ended, also gives false.
    if (it == open.end() || !(it->second.access & kProcessTerminate)) return false;
    for (auto& p : table) {
      if (p.pid != it->second.pid) continue;
      if (!p.terminable || !p.running) return false;
      p.running = false;
      p.exitCode = exitCode;
      return true;
    }
    return false;
  }
  bool enablePrivilege(TProcessHandle process, const std::wstring& name) override {
    privileges.push_back(name);
    // The name is recorded either way; only the current-process handle succeeds.
    return process == kCurrentProcess;
  }
  TLaunch createWithTokenOf(TProcessHandle source, const TProcessStart& start, bool& tokenCopied) override {
    tokenCopied = false;
    std::uint32_t sourcePid = 0;
    if (source == kCurrentProcess) {
      sourcePid = kOwnPid;
    } else if (open.count(source)) {
      sourcePid = open[source].pid;
    }
    // Recorded before any check. An unknown source handle fails with kErrorInvalidHandle and
    // tokenCopied false, whereas launchError fails after the token counts as copied.
    launches.push_back({LaunchKind::Token, sourcePid, start});
    if (sourcePid == 0) return {0, kErrorInvalidHandle};
    tokenCopied = true;
    if (launchError) return {0, launchError};
    return {newLaunchedProcess(start), 0};
  }
  TLaunch create(const TProcessStart& start) override {
    launches.push_back({LaunchKind::Plain, 0, start});
    if (launchError) return {0, launchError};
    return {newLaunchedProcess(start), 0};
  }
  std::uint32_t waitForExit(TProcessHandle) override {
    // Ignores the handle and returns exitCodeOnWait at once.
    ++waits;
    return exitCodeOnWait;
  }
  bool waitForExitWithin(TProcessHandle handle, unsigned timeoutMs) override {
    const auto it = open.find(handle);
    Process* p = it == open.end() ? nullptr : process(it->second.pid);
    // An unknown handle gives false without recording the wait's limit.
    if (!p) return false;
    timedWaits.push_back(timeoutMs);
    // With slicesToRun 2, the first two waits count down to 0 and return false, and the third ends
    // the process and returns true. A negative count never changes, so only terminate or
    // askToClose can end it.
    if (p->running && p->slicesToRun == 0) p->running = false;
    if (p->running && p->slicesToRun > 0) --p->slicesToRun;
    return !p->running;
  }
  std::uint32_t shellWindowProcess() override { return shellPid; }
  bool sessionOf(std::uint32_t pid, std::uint32_t& session) override {
    if (pid == kOwnPid) {
      session = kOwnSession;
      return true;
    }
    const Process* p = process(pid);
    if (!p) return false;
    session = p->session;
    return true;
  }
  std::uint32_t currentProcessId() override { return kOwnPid; }
  std::wstring imagePath(std::uint32_t pid) override {
    const Process* p = process(pid);
    // Empty for unknown pids and once the process has ended.
    return p && p->running ? p->image : std::wstring();
  }
  bool askToClose(std::uint32_t pid) override {
    Process* p = process(pid);
    // Only running processes marked closesWhenAsked end here; each success adds one to
    // closeRequests.
    if (!p || !p->running || !p->closesWhenAsked) return false;
    ++p->closeRequests;
    p->running = false;
    return true;
  }
  std::wstring errorText(long code) override { return L"error " + std::to_wstring(code); }

  static constexpr long kErrorInvalidHandle = 6;
  unsigned major = 10;
  std::uint32_t shellPid = 0;  // the owner of the shell window; 0: none
  long launchError = 0;
  std::uint32_t exitCodeOnWait = 0;
  std::vector<Process> table;
  std::vector<Launch> launches;
  std::vector<std::wstring> privileges;
  int snapshots = 0;
  int waits = 0;
  std::vector<unsigned> timedWaits;  // the limit of each timed wait, in order
  int launchedSlices = 0;            // timed waits a launched program outlives; negative: never ends
  int badCloses = 0;
  struct OpenHandle {
    std::uint32_t pid = 0;
    std::uint32_t access = 0;
  };
  std::map<TProcessHandle, OpenHandle> open;  // handles not yet closed

private:
  TProcessHandle newHandle(std::uint32_t pid, std::uint32_t access) {
    const TProcessHandle h = nextHandle_;
    // Handles go 0x100, 0x104, 0x108 and so on, so each issued one differs from the 0 that
    // openProcess returns on failure.
    nextHandle_ += 4;
    open[h] = {pid, access};
    return h;
  }
  TProcessHandle newLaunchedProcess(const TProcessStart& start) {
    // The name comes from applicationName, or from the whole command line when that is empty, cut
    // after its last slash or backslash.
    const std::wstring& path = start.applicationName.empty() ? start.commandLine : start.applicationName;
    const std::uint32_t pid = addProcess(path.substr(path.find_last_of(L"\\/") + 1));
    // Each launched process gets launchedSlices as the number of timed waits it outlives.
    table.back().slicesToRun = launchedSlices;
    return newHandle(pid, 0x1F0FFF);
  }
  std::uint32_t nextPid_ = 100;
  TProcessHandle nextHandle_ = 0x100;
};

}  // namespace ws::fakes
