#pragma once
// What an installation wrote into its folder, kept beside it so that the
// uninstaller removes only that when the folder was not the product's own
// (an install path typed as "D:\Tools" that already held other programs).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/Registry.h"
#include "controller/GrowingFile.h"
#include "system/FileSystem.h"
#include "webapi/HttpDownload.h"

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

// Whether the product's uninstall entry names dir as the installation's
// folder ("InstallLocation", or the folder of "UninstallString").
bool uninstallEntryNamesFolder(IRegistry& registry, const std::wstring& softId, const std::wstring& dir);

// How an installation into dir uses it: Shared when dir already holds anything
// that an earlier installation of this product did not leave there. An
// earlier installation is known by its record, or (installed before records
// were kept) by its uninstall entry naming this folder.
TFolderUse folderUseBeforeInstall(IFileSystem& files, IRegistry& registry, const std::wstring& dir,
                                  const std::wstring& softId);

// The record of an earlier installation, merged into by the new one so that a
// folder once shared stays shared.
std::optional<TInstallRecord> readInstallRecord(IFileSystem& files, const std::wstring& dir);

// The record kept current while an installation writes into its folder: the
// whole record is on disk before the first entry lands, and each entry is
// added to it before it is written, so that however the run ends (an error,
// a cancel, the process killed) the record names everything the installation
// may have put there.
class TInstallRecordWriter {
public:
  // Creates dir when it is missing and writes the record as it stands (with
  // the record file itself among its files). False when the record cannot be
  // written; the entries are then kept in memory only.
  bool open(IFileSystem& files, IFileStore& store, const std::wstring& dir, TInstallRecord record);
  // Entries relative to the folder; from any thread.
  void addFile(const std::wstring& relative);
  void addFolder(const std::wstring& relative);
  TInstallRecord record() const;
  // False when the record was not opened or a line could not be written.
  bool current() const;
  // Lets go of the file (the entries stay in memory), so that it can be replaced or deleted.
  void close();

private:
  void append(std::set<std::wstring>& entries, const char* prefix, const std::wstring& relative);

  mutable std::mutex mutex_;
  TInstallRecord record_;
  TGrowingFile file_;
};

// The path made relative to dir, or empty when it does not lie below it.
std::wstring relativeTo(const std::wstring& dir, const std::wstring& path);
// A relative path that stays below its folder: no drive, share, root, ".." or stream.
bool isSafeRelativePath(const std::wstring& path);

// Remembers which folders below dir are links, listing each folder once.
class TLinkMap {
public:
  TLinkMap(IFileSystem& files, std::wstring dir) : files_(files), dir_(std::move(dir)) {}
  // True when every folder on the way from dir to the entry is a real one.
  bool reachableWithoutLinks(const std::wstring& relative);
  bool isLinkIn(const std::wstring& folder, const std::wstring& name);

private:
  IFileSystem& files_;
  std::wstring dir_;
  std::map<std::wstring, std::set<std::wstring>> links_;
};

struct TRecordedRemoval {
  int deleted = 0;
  int kept = 0;      // could not be deleted, or reached through a link
};
// Deletes the recorded files, then the recorded folders that are empty, the
// deepest first; never through a junction or symbolic link, never outside dir.
TRecordedRemoval deleteRecordedEntries(IFileSystem& files, const std::wstring& dir, const TInstallRecord& record);

}  // namespace ws
