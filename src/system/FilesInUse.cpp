/*
 * Finds and closes the processes that run from, or hold files of, a folder. stop first tries a
 * Restart Manager session fed with files chosen by filesWorthWatching and records the holders it
 * reports. It then scans the process list, adds every process whose image lies below the folder,
 * and hands all of them to closeOurselves, which asks or ends each one and waits under one shared
 * budget. The session stays in session_ so that restart, called once the files are replaced, can
 * start again what the session shut down; restart always drops the session.
 */
#include "system/FilesInUse.h"

#include <algorithm>
#include <deque>
#include <set>

#include "common/TextHelpers.h"

namespace ws {
namespace {

// Slashes become backslashes, a trailing backslash is dropped and letters are upper-cased, so
// "c:/Apps/" and "C:\APPS" compare equal.
std::wstring normalised(const std::wstring& path) {
  return upperCase(stripTrailingBackslash(replaceAllText(path, L"/", L"\\", true)));
}

// The ending is compared after upper-casing, so "tool.Dll" counts; this decides which files come
// first in the list handed to Restart Manager.
bool isProgramOrLibrary(const std::wstring& path) {
  static const wchar_t* const kExtensions[] = {L".EXE", L".DLL", L".SYS", L".OCX", L".CPL", L".SCR"};
  const std::wstring upper = upperCase(path);
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const wchar_t* ext) { return upper.ends_with(ext); });
}

// Handles of the processes being closed, released on every way out.
class TOpenProcesses {
public:
  // Deleting copying keeps each handle closed exactly once, by the one owner's destructor.
  explicit TOpenProcesses(IProcesses& processes) : processes_(processes) {}
  ~TOpenProcesses() {
    for (const auto& [pid, handle] : handles) processes_.closeHandle(handle);
  }
  TOpenProcesses(const TOpenProcesses&) = delete;
  TOpenProcesses& operator=(const TOpenProcesses&) = delete;
  std::vector<std::pair<std::uint32_t, TProcessHandle>> handles;

private:
  IProcesses& processes_;
};

}  // namespace

#ifndef _WIN32
// With no session to be had, stop falls back to matching process images against the folder.
std::shared_ptr<IRestartManager> makePlatformRestartManager() { return nullptr; }
#endif

// The appended backslash keeps "C:\App" from matching "C:\Apps\x.exe", and the folder itself does
// not lie below itself.
bool liesBelow(const std::wstring& folder, const std::wstring& path) {
  const std::wstring prefix = normalised(folder) + L"\\";
  return normalised(path).rfind(prefix, 0) == 0;
}

// Walks the tree breadth first, skipping links so that the walk never leaves the folder through a
// junction; folders that cannot be listed are passed over.
std::vector<std::wstring> filesWorthWatching(IFileSystem& files, const std::wstring& folder, std::size_t limit) {
  std::vector<std::wstring> found;
  std::deque<std::wstring> pending{stripTrailingBackslash(folder)};
  std::size_t seen = 0;
  // The limit is checked only before each folder, so a folder is always listed in full even when
  // that passes kFolderWalkLimit.
  while (!pending.empty() && seen < kFolderWalkLimit) {
    const std::wstring dir = pending.front();
    pending.pop_front();
    std::vector<TDirEntry> entries;
    if (!files.listDirectory(dir + L"\\*", entries)) continue;
    for (const auto& e : entries) {
      if (e.name == L"." || e.name == L".." || e.isLink) continue;
      ++seen;
      (e.isDirectory ? pending.emplace_back(dir + L"\\" + e.name) : found.emplace_back(dir + L"\\" + e.name));
    }
  }
  // stable_partition keeps walk order within each group, so truncation drops non-programs first:
  // with limit 4096 and 5000 files of which 100 are programs, all 100 stay plus the first 3996
  // others.
  std::stable_partition(found.begin(), found.end(), isProgramOrLibrary);
  if (found.size() > limit) found.resize(limit);
  return found;
}

TFolderPrograms::TFolderPrograms(IProcesses& processes, IFileSystem& files,
                                 std::shared_ptr<IRestartManager> restartManager, TNote note,
                                 std::function<void()> whileWaiting)
    : processes_(processes), files_(files), restartManager_(std::move(restartManager)), note_(std::move(note)),
      whileWaiting_(std::move(whileWaiting)) {}

// Holders reported by Restart Manager and processes whose image lies below the folder are gathered
// in one pass over the process list, so a pid that is both appears once; pid 0 and this process
// are never touched.
int TFolderPrograms::stop(const std::wstring& folder, bool force) {
  std::vector<std::uint32_t> told;
  closeThroughRestartManager(folder, force, told);
  const std::uint32_t own = processes_.currentProcessId();
  std::vector<std::uint32_t> left;
  for (const auto& e : processes_.processes()) {
    if (e.pid == 0 || e.pid == own) continue;
    const bool holds = std::find(told.begin(), told.end(), e.pid) != told.end();
    if (holds || liesBelow(folder, processes_.imagePath(e.pid))) left.push_back(e.pid);
  }
  if (left.empty()) return 0;
  return closeOurselves(left, force);
}

// True when Restart Manager closed what it found; `told` receives what it found.
bool TFolderPrograms::closeThroughRestartManager(const std::wstring& folder, bool force,
                                                 std::vector<std::uint32_t>& told) {
  // Every early false leaves told with what was gathered so far, possibly nothing, and stop then
  // relies on image paths alone.
  if (!restartManager_) return false;
  // A session obtained here stays in session_ even when a later step fails; restart then only
  // drops it, since closedBySession_ stays false.
  session_ = restartManager_->startSession();
  if (!session_) return false;
  const auto watched = filesWorthWatching(files_, folder, kRestartManagerFileLimit);
  if (watched.empty() || !session_->registerFiles(watched)) return false;
  const auto holders = session_->holders();
  if (!holders || holders->empty()) return false;
  const std::uint32_t own = processes_.currentProcessId();
  bool holdsOwn = false;
  for (const auto& h : *holders) {
    holdsOwn = holdsOwn || h.pid == own;
    if (h.pid == own) continue;
    told.push_back(h.pid);
    note_(L"files in use: " + h.name + L" (process " + std::to_wstring(h.pid) + L") holds files of " + folder +
          (h.restartable ? L"; it can be started again" : L""));
  }
  // The session would close this process too: the others are closed one by one instead.
  if (holdsOwn || told.empty()) return false;
  // Set before shutDown, so restart asks the session to start programs again even when shutDown
  // closed only some of them.
  closedBySession_ = true;
  const bool all = session_->shutDown(force);
  note_(std::wstring(L"files in use: Restart Manager ") + (all ? L"closed them" : L"did not close them all"));
  return all;
}

// Each pid is opened with the rights to end it, wait on it and read its image; one that cannot be
// opened is skipped and not counted as still running.
int TFolderPrograms::closeOurselves(const std::vector<std::uint32_t>& pids, bool force) {
  TOpenProcesses open(processes_);
  for (const std::uint32_t pid : pids) {
    const TProcessHandle h =
        processes_.openProcess(pid, kProcessTerminate | kSynchronize | kProcessQueryLimitedInformation);
    if (!h) continue;
    open.handles.emplace_back(pid, h);
    const std::wstring image = processes_.imagePath(pid);
    // Forced ending uses exit code 1; asking to close fails for a process with no window, which is
    // then left to the wait.
    const bool asked = force ? processes_.terminate(h, 1) : processes_.askToClose(pid);
    note_(L"files in use: " + (image.empty() ? L"process " + std::to_wstring(pid) : image) +
          (force ? (asked ? L" ended" : L" could not be ended")
                 : (asked ? L" asked to close" : L" has no window to ask; left running")));
  }
  // They were all asked at once: one wait for all of them, bounded as a whole.
  const unsigned budget = force ? kForcedCloseWaitMs : kPoliteCloseWaitMs;
  unsigned waited = 0;
  int running = 0;
  for (const auto& [pid, handle] : open.handles) {
    // A zero wait first, so a process that has already ended costs no slice.
    bool ended = processes_.waitForExitWithin(handle, 0);
    // waited is shared by all processes: a polite budget of 10000 ms in 100 ms slices gives at
    // most 100 slices in all, and once they are spent the remaining processes get only the zero
    // check.
    for (; !ended && waited < budget; waited += kCloseWaitSliceMs) {
      if (whileWaiting_) whileWaiting_();
      ended = processes_.waitForExitWithin(handle, kCloseWaitSliceMs);
    }
    if (ended) continue;
    ++running;
    note_(L"files in use: process " + std::to_wstring(pid) + L" still runs; its files are replaced aside");
  }
  return running;
}

void TFolderPrograms::restart() {
  // Only a session that actually attempted a shutdown is asked to restart; both branches end with
  // the session released.
  if (session_ && closedBySession_) {
    const bool restarted = session_->restart();
    note_(std::wstring(L"files in use: Restart Manager ") +
          (restarted ? L"started again what it closed" : L"could not start again what it closed"));
  }
  session_.reset();
  closedBySession_ = false;
}

}  // namespace ws
