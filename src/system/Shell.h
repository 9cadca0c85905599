#pragma once
// The shell: folders addressed by item lists, shell links, shell execute and
// change notifications.
#include <cstdint>
#include <optional>
#include <string>

namespace ws {

inline constexpr int kCsidlDesktop = 0x0000;

inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMaximized = 3;
inline constexpr int kSwShow = 5;

inline constexpr long kShcneAssocChanged = 0x08000000;
inline constexpr long kShcneAllEvents = 0x7FFFFFFF;
inline constexpr unsigned kShcnfIdList = 0;

// What a link is made of; an absent part is not set on the link object.
struct TShellLink {
  std::wstring target;
  std::optional<std::wstring> arguments;
  std::wstring workingDirectory;
  std::optional<std::wstring> iconPath;
  int iconIndex = 0;
};

class IShell {
public:
  virtual ~IShell() = default;
  // SHGetSpecialFolderLocation + SHGetPathFromIDListW; empty on failure.
  virtual std::wstring folderPath(int csidl) = 0;
  // Creates a link object, sets what the record holds and saves it to path
  // (overwriting). False when the save fails; a link object that cannot be
  // created raises the program's error.
  virtual bool saveLink(const TShellLink& link, const std::wstring& path) = 0;
  // ShellExecuteW (owner 0 = none; empty texts are passed as none); the platform's result value.
  virtual std::intptr_t shellExecute(std::uintptr_t owner, const std::wstring& verb, const std::wstring& file, const std::wstring& params,
                                     const std::wstring& directory, int showCommand) = 0;
  // The system's last error code as the latest failed shellExecute left it
  // (0 after one that succeeded).
  virtual long lastExecuteError() = 0;
  virtual void changeNotify(long eventId, unsigned flags) = 0;
  // WM_WININICHANGE to every top-level window with SMTO_ABORTIFHUNG.
  virtual void broadcastSettingChange(const std::wstring& area, unsigned timeoutMs) = 0;
};

}  // namespace ws
