#pragma once
// The uninstaller empties whole folders: the product's data folder and the
// install directory. Both come from the configuration or from where the user
// installed, so a slip ("%appdata%", an empty folder name, "D:\") would wipe
// the user's files. Before emptying a folder the uninstaller asks
// checkFolderToEmpty and skips the folder unless the verdict is Allowed.
//
// Refused: an empty or relative path, a drive or share root, the Windows
// folder and everything below it, every protected folder itself, any folder
// that holds one, and every folder directly inside the Users folder (each is
// a profile). Allowed: everything else, in particular a product's own folder
// below a protected one ("%appdata%\Product", "C:\Program Files\Product").
// Two spellings of one folder count as one: letter case, "/" or "\",
// doubled or trailing separators, "\\?\" and "\\?\UNC\" prefixes, 8.3 short
// names, "." and "..", and links that lead to the folder.
#include <string>
#include <vector>

#include "common/Folders.h"
#include "system/FileSystem.h"
#include "system/PathResolver.h"

namespace ws {

// What is refused around a protected folder besides the folder itself and
// every folder that holds it.
enum class TProtectedKind {
  Folder,   // nothing more
  Windows,  // everything below it
  Users,    // every folder directly inside it: each is a user's profile
};

struct TProtectedFolder {
  std::wstring path;
  TProtectedKind kind = TProtectedKind::Folder;
};
using TProtectedFolders = std::vector<TProtectedFolder>;

// The reasons for a refusal come in order of strength: a folder that is a
// protected folder and holds another one is refused as the former.
enum class TFolderCheck {
  Allowed,
  EmptyPath,
  NotAbsolute,        // relative, or no full path can be made of it
  DriveRoot,          // "D:", "D:\", "\\server\share"
  WindowsFolder,      // the Windows folder or below it
  ProtectedFolder,    // a protected folder itself
  ProfileFolder,      // a folder directly inside the Users folder
  ParentOfProtected,  // holds a protected folder
};

struct TFolderVerdict {
  TFolderCheck check = TFolderCheck::Allowed;
  std::wstring folder;           // as given
  std::wstring protectedFolder;  // the protected folder it met, when it met one
  bool allowed() const { return check == TFolderCheck::Allowed; }
};

// The Windows folder, the Program Files folders (the 64-bit ones too, which a
// 32-bit program is not told about), ProgramData, the Users folder, the
// user's profile, the temporary folder, and the user's and the common shell
// folders: Desktop, Documents, Downloads, Pictures, Music, Videos, AppData
// Roaming, Local and LocalLow, Start Menu, Programs, Startup, Public. Folders
// the system does not name are left out.
TProtectedFolders gatherProtectedFolders(ISystemFolders& folders, IFileSystem& files);

TFolderVerdict checkFolderToEmpty(const std::wstring& folder, const TProtectedFolders& protectedFolders,
                                  IPathResolver& paths);

// Whether path is folder or lies below it, in every full spelling the
// platform leads it to (links followed included).
bool liesWithin(const std::wstring& path, const std::wstring& folder, IPathResolver& paths);

// One line for the log: the folder and why it may or may not be emptied.
std::wstring describe(const TFolderVerdict& verdict);

}  // namespace ws
