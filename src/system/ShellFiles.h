#pragma once
// Shortcuts, copying and deleting files and folders, the free space of a
// drive, the native Yes/No box and the self-deleting batch script.
#include <cstdint>
#include <string>

#include "common/EmbeddedResources.h"
#include "common/Folders.h"
#include "system/FileSystem.h"
#include "system/MessageBoxes.h"
#include "system/Processes.h"
#include "system/Shell.h"

namespace ws {

inline constexpr wchar_t kDefaultIconFile[] = L"default.ico";
inline constexpr wchar_t kMsgCannotCreateFile[] = L"Cannot create file \"%s\". %s";
inline constexpr wchar_t kMsgIoError[] = L"I/O error %d";
inline constexpr wchar_t kWindowsTempName[] = L"Temp";
inline constexpr int kPrivateFolderAttempts = 8;
inline constexpr long kErrorAccessDeniedCode = 5;

std::wstring getTempDir(IFileSystem& files);

// The link name the caller gives, or the target's file name without extension.
std::wstring shortcutName(const std::wstring& target, const std::wstring& name);
std::wstring desktopShortcutPath(IShell& shell, const std::wstring& target, const std::wstring& name);
std::wstring programsShortcutPath(IShell& shell, const std::wstring& target, const std::wstring& folder,
                                  const std::wstring& name);

bool createDesktopShortcut(IShell& shell, IFileSystem& files, const std::wstring& target,
                           const std::wstring& arguments, const std::wstring& name, std::wstring* linkPath = nullptr);
bool deleteDesktopShortcut(IShell& shell, IFileSystem& files, const std::wstring& target, const std::wstring& name);
bool createProgramsShortcut(IShell& shell, IFileSystem& files, const std::wstring& target, const std::wstring& folder,
                            const std::wstring& name);
bool deleteProgramsShortcut(IShell& shell, IFileSystem& files, const std::wstring& target, const std::wstring& folder,
                            const std::wstring& name);

bool copyFileOverwrite(IFileSystem& files, const std::wstring& source, const std::wstring& destination);
// Clears read-only and deletes, never through a link (IFileSystem::remove).
bool deleteFileForced(IFileSystem& files, const std::wstring& path);
// Raises "Resource %s not found" or "Cannot create file"; true when the file exists afterwards.
bool writeResourceToFile(IResources& resources, IFileSystem& files, const std::wstring& resourceName,
                         const std::wstring& resourceType, const std::wstring& path);
// Deletes the directory with everything in it, by full paths of any length
// and spelling; an entry that resists stays and the others still go. Each
// folder is walked through a handle held while it is emptied; links
// (junctions, symbolic links) are removed, never walked, also when a folder
// becomes one during the walk. True when the directory existed and could be listed.
bool deleteFolderTree(IFileSystem& files, const std::wstring& path);
// Deletes the entries of path whose names do not begin with "." (folders
// only withSubfolders), in the same way; true when every one of them went.
// When path itself is a link it is unlinked, never entered, and reached
// through a link it is left alone; `note` then says which.
bool deleteFolderContents(IFileSystem& files, const std::wstring& path, bool withSubfolders,
                          std::wstring* note = nullptr);

// The entries of the real folder at path that are its own: links, and folders
// that lead elsewhere, are left out; none when the folder is missing, a link
// or reached through one.
std::vector<TDirEntry> ownFolderEntries(IFileSystem& files, const std::wstring& path);

// The delete script's lines, without line ends.
std::vector<std::wstring> deleteScriptLines(const std::wstring& file, const std::wstring& script);
// A new folder below the Windows folder's Temp that only administrators and the
// system can open; empty when none can be made. What the elevated program
// runs or extracts lives there while it is used: the delete script (the
// command interpreter re-reads a script line by line while it loops, with our
// rights) and the run's package, out of reach of the user's programs.
std::wstring privateTempFolder(IFileSystem& files, ISystemFolders& folders);
// Writes a batch script (into a private folder) that deletes path once it is
// released, and starts it hidden. Raises an I/O error when the script cannot be written.
void scheduleFileDeletion(IFileSystem& files, IProcesses& processes, ISystemFolders& folders,
                          const std::wstring& path);
void scheduleSelfDelete(IFileSystem& files, IProcesses& processes, ISystemFolders& folders);

bool getFreeSpaceMB(IFileSystem& files, const std::wstring& drive, std::uint64_t& megabytes);
bool askYesNo(IMessageBoxes& boxes, std::uintptr_t owner, const std::wstring& caption, const std::wstring& text);

}  // namespace ws
