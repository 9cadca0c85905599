#pragma once
// Files and directories as the platform's calls see them. Relative paths are
// resolved against the process's current directory.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/LinkSafety.h"

namespace ws {

inline constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;

struct TDirEntry {
  std::wstring name;
  bool isDirectory = false;
  bool isLink = false;  // a junction or symbolic link: its target lies elsewhere
};

// Whether a reparse point leads to another place (junctions, symbolic links:
// the tags Windows marks as name surrogates) rather than standing for its own
// data (cloud placeholders, deduplicated files). A reparse point whose tag
// the platform does not report is taken for a link.
inline bool isLinkReparsePoint(std::uint32_t attributes, std::uint32_t reparseTag) {
  constexpr std::uint32_t kNameSurrogate = 0x20000000;
  return (attributes & kFileAttributeReparsePoint) && (reparseTag == 0 || (reparseTag & kNameSurrogate));
}

// A real folder held open: while it is held it cannot be renamed, replaced by
// a link or removed, and what it lists is what this very folder holds.
class IOpenFolder {
public:
  virtual ~IOpenFolder() = default;
  // Its entries, without "." and ".."; false when they cannot be read.
  virtual bool list(std::vector<TDirEntry>& entries) = 0;
};

// Access lists in SDDL. Protected (nothing inherited from the folder above):
// Administrators and SYSTEM full control, Users read and execute; and the
// private one without Users, for what only the elevated program may see.
inline constexpr wchar_t kProtectedFolderAccess[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
inline constexpr wchar_t kPrivateFolderAccess[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// Every operation that writes or deletes acts on the entry the path names in
// its folder, never through a link (common/LinkSafety.h).
class IFileSystem {
public:
  virtual ~IFileSystem() = default;
  virtual bool fileExists(const std::wstring& path) = 0;       // an existing file, not a directory
  virtual bool directoryExists(const std::wstring& path) = 0;
  // The destination is made new or replaces a plain file of its own; a link
  // there or on the way, or a file with other names, refuses.
  virtual bool copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists) = 0;
  virtual bool setAttributes(const std::wstring& path, std::uint32_t attributes) = 0;
  // Deletes the file, or removes the empty folder, that path names (read-only
  // cleared on the way). A link there goes as the link, its target untouched;
  // a path that a link leads elsewhere, or a file with other names, is left.
  virtual TRemoval remove(const std::wstring& path, bool folder) = 0;
  bool deleteFile(const std::wstring& path) { return isGone(remove(path, false)); }
  bool removeDirectory(const std::wstring& path) { return isGone(remove(path, true)); }
  // The real folder at path, held open; null when it is missing, no folder,
  // a link (why: LinkKept) or reached through one (why: Elsewhere).
  virtual std::unique_ptr<IOpenFolder> openFolder(const std::wstring& path, TRemoval& why) = 0;
  // Creates the directory and every missing parent.
  virtual bool forceDirectories(const std::wstring& path) = 0;
  virtual std::wstring currentDirectory() = 0;
  // 0 or the platform's error code.
  virtual long setCurrentDirectory(const std::wstring& path) = 0;
  // FindFirstFileW/FindNextFileW over a pattern such as "D\*"; "." and ".."
  // come back as the platform lists them. False when the listing cannot start.
  virtual bool listDirectory(const std::wstring& pattern, std::vector<TDirEntry>& entries) = 0;
  // The full path in the form that reaches names of any length and any
  // spelling ("\\?\C:\..." on Windows), for walking folder trees.
  virtual std::wstring verbatimPath(const std::wstring& path) { return path; }
  // GetTempPathW, with its trailing backslash.
  virtual std::wstring tempPath() = 0;
  // GetDiskFreeSpaceExW: the bytes free to the calling user.
  virtual bool freeBytesForCaller(const std::wstring& drive, std::uint64_t& bytes) = 0;
  // Creates the file, or replaces a plain file of its own, with these bytes;
  // 0 or the platform's error code (kErrorThroughLink, kErrorHardLinked for
  // a link there or on the way, or a file with other names).
  virtual long writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) = 0;
  // The system's text for an error code.
  virtual std::wstring errorText(long code) = 0;
  // The whole file; false when it cannot be read (or is larger than maxBytes).
  virtual bool readFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) = 0;
  // Creates a new directory with this access list (SDDL); false when something
  // is there already or it cannot be made.
  virtual bool createDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) = 0;
  // A new directory that only administrators and the system may open (and
  // whose parent's other users cannot swap it); false when it exists already.
  bool createPrivateDirectory(const std::wstring& path) { return createDirectoryWithAccess(path, kPrivateFolderAccess); }
  // Gives an existing folder (not a link) this access list, and what it holds
  // what the list passes on.
  virtual bool setFolderAccess(const std::wstring& path, const std::wstring& sddl) = 0;
  // The owner and access list of an existing folder in SDDL, read from the
  // folder itself (never through a link); empty when they cannot be read.
  virtual std::wstring folderAccess(const std::wstring& path) = 0;
  // The account the program runs as, as a SID ("S-1-5-21-...").
  virtual std::wstring accountSid() = 0;
  // The size of a file in bytes; false when it cannot be had.
  virtual bool fileSize(const std::wstring& path, std::uint64_t& bytes) = 0;
  // GetFileAttributesW; false when there is nothing at path.
  virtual bool readAttributes(const std::wstring& path, std::uint32_t& attributes) = 0;
  // Renames a file (or an empty folder) within its volume, never onto an
  // existing name. A link is moved itself, not its target; a read-only file
  // or a running program moves as any other, a file that another program
  // holds open without sharing its deletion does not.
  virtual bool moveFile(const std::wstring& from, const std::wstring& to) = 0;
  // Has the system move the file (replacing what is there) or, with an empty
  // `to`, delete it (or an empty folder) at the next restart, before
  // programs start; the administrators' right. `to` lies on from's volume.
  virtual bool moveAfterRestart(const std::wstring& from, const std::wstring& to) = 0;
};

}  // namespace ws
