#pragma once
// Programs that run from a folder or hold its files, found before the files
// are replaced: closed (politely with a window to answer, by force when
// nobody watches) and started again afterwards where the system's Restart
// Manager says they can be.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/FileSystem.h"
#include "system/Processes.h"

namespace ws {

struct TFileHolder {
  std::uint32_t pid = 0;
  std::wstring name;         // as Restart Manager names it
  bool restartable = false;  // Restart Manager can start it again once it closed it
};

// One Restart Manager session; it ends when released.
class IRestartSession {
public:
  virtual ~IRestartSession() = default;
  virtual bool registerFiles(const std::vector<std::wstring>& paths) = 0;
  // The processes holding the registered files; nothing when it cannot tell.
  virtual std::optional<std::vector<TFileHolder>> holders() = 0;
  // Closes them with the messages of a session end; by force, those that do not end.
  virtual bool shutDown(bool force) = 0;
  // Starts again what shutDown closed and can be started again.
  virtual bool restart() = 0;
};

class IRestartManager {
public:
  virtual ~IRestartManager() = default;
  // Null when no session can be had (no Restart Manager before Windows Vista).
  virtual std::unique_ptr<IRestartSession> startSession() = 0;
};

// rstrtmgr.dll of the system folder on Windows; none on the native build.
std::shared_ptr<IRestartManager> makePlatformRestartManager();

// Files handed to Restart Manager at most: it looks at every handle and
// module in the system for each, and programs and libraries come first.
inline constexpr std::size_t kRestartManagerFileLimit = 4096;
// Entries of the folder looked at when choosing them.
inline constexpr std::size_t kFolderWalkLimit = 100000;
// How long, all told, closing programs is waited for, in slices of kCloseWaitSliceMs.
inline constexpr unsigned kPoliteCloseWaitMs = 10000;
inline constexpr unsigned kForcedCloseWaitMs = 5000;
inline constexpr unsigned kCloseWaitSliceMs = 100;

// True when path lies below folder (letter case ignored, "/" taken for "\").
bool liesBelow(const std::wstring& folder, const std::wstring& path);
// Files below folder, never through a link: programs and libraries first, at most limit.
std::vector<std::wstring> filesWorthWatching(IFileSystem& files, const std::wstring& folder, std::size_t limit);

class TFolderPrograms {
public:
  using TNote = std::function<void(const std::wstring&)>;
  // whileWaiting, when given, runs between the slices of a wait (a window stays alive).
  TFolderPrograms(IProcesses& processes, IFileSystem& files, std::shared_ptr<IRestartManager> restartManager,
                  TNote note, std::function<void()> whileWaiting = nullptr);
  TFolderPrograms(const TFolderPrograms&) = delete;
  TFolderPrograms& operator=(const TFolderPrograms&) = delete;

  // Closes what holds files of the folder (as Restart Manager tells) and,
  // where it cannot tell (under Wine it answers that nothing does), every
  // process whose program lies in the folder; the calling process excepted.
  // With force they are ended, else asked to close and waited for a while.
  // The number of those still running afterwards.
  int stop(const std::wstring& folder, bool force);
  // Starts again what Restart Manager closed and says can be started again.
  void restart();

private:
  bool closeThroughRestartManager(const std::wstring& folder, bool force, std::vector<std::uint32_t>& told);
  int closeOurselves(const std::vector<std::uint32_t>& pids, bool force);

  IProcesses& processes_;
  IFileSystem& files_;
  std::shared_ptr<IRestartManager> restartManager_;
  TNote note_;
  std::function<void()> whileWaiting_;
  std::unique_ptr<IRestartSession> session_;
  bool closedBySession_ = false;
};

}  // namespace ws
