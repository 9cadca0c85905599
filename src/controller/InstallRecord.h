#pragma once
// What an installation wrote into its folder, kept beside it so that the
// uninstaller removes only that when the folder was not the product's own
// (an install path typed as "D:\Tools" that already held other programs).
#include <optional>
#include <set>
#include <string>

#include "common/Registry.h"
#include "system/FileSystem.h"

namespace ws {

inline constexpr wchar_t kInstallRecordName[] = L"unin.dat";
inline constexpr std::size_t kInstallRecordMaxBytes = 16u << 20;

enum class TFolderUse {
  Own,     // the folder held nothing else: all of it goes at uninstallation
  Shared,  // it held other files: only what the installation wrote goes
};

struct TInstallRecord {
  TFolderUse use = TFolderUse::Own;
  // Paths relative to the install directory, "\" between folders.
  std::set<std::wstring> files;
  std::set<std::wstring> folders;
};

// How an installation into dir uses it: Shared when dir already holds anything
// that an earlier installation of this product did not leave there. An
// earlier installation is known by its record, or (installed before records
// were kept) by its uninstall entry naming this folder.
TFolderUse folderUseBeforeInstall(IFileSystem& files, IRegistry& registry, const std::wstring& dir,
                                  const std::wstring& softId);

// The record of an earlier installation, merged into by the new one so that a
// folder once shared stays shared.
std::optional<TInstallRecord> readInstallRecord(IFileSystem& files, const std::wstring& dir);
bool writeInstallRecord(IFileSystem& files, const std::wstring& dir, const TInstallRecord& record);

// The path made relative to dir, or empty when it does not lie below it.
std::wstring relativeTo(const std::wstring& dir, const std::wstring& path);
// A relative path that stays below its folder: no drive, share, root, ".." or stream.
bool isSafeRelativePath(const std::wstring& path);

struct TRecordedRemoval {
  int deleted = 0;
  int kept = 0;      // could not be deleted, or reached through a link
};
// Deletes the recorded files, then the recorded folders that are empty, the
// deepest first; never through a junction or symbolic link, never outside dir.
TRecordedRemoval deleteRecordedEntries(IFileSystem& files, const std::wstring& dir, const TInstallRecord& record);

}  // namespace ws
