#pragma once
// Extracts the product package: every entry of a (password-protected) ZIP
// archive into the destination folder, replacing what is there, with progress.
#include <functional>
#include <string>

#include "package/MessageDispatcher.h"
#include "package/MyZip.h"
#include "package/PackageFileSystem.h"

namespace ws {

// Sender (the extractor) and the share of the archive's bytes written, 0..100.
using TTotalPercentDone = std::function<void(void* sender, int percent)>;

// The form of a name under which the destination's file system finds it
// ("A.TXT" for "a.txt" where letter case does not count).
using TNameKey = std::wstring (*)(const std::wstring& name);

// Why the package did not come out whole: the first group concerns the
// archive or the destination as a whole, the rest one entry.
enum class TExtractFailure {
  NotAnArchive,          // missing, unreadable, or not a ZIP archive this reader understands
  NoEntries,             // an archive with nothing in it
  DestinationUnusable,   // the destination folder cannot be made or opened
  Interrupted,           // out of memory, or the progress handler raised an error
  RefusedName,           // absolute, climbing out, or a name Windows would change
  Unsupported,           // a compression method or an encryption this reader does not read
  WrongPassword,
  Unwritable,            // its file or folder cannot be made (read-only, in use, in the way)
  ChecksumMismatch,      // the CRC of the data differs
  AuthenticationFailed,  // the WinZip AES authentication code differs
  WriteFailed,           // the disk refused the data (full, gone)
  Damaged,               // undecodable, truncated or longer than declared
};

// The failure in words, for the log.
std::wstring extractFailureText(TExtractFailure failure);

// Told, on the calling thread and once the extraction has ended, what did not
// come out: the entry's stored name (empty for the archive as a whole) and why.
using TExtractFailed = std::function<void(const std::wstring& entry, TExtractFailure failure)>;

struct TExtractServices {
  IPackageFileSystem& files;
  IMessageDispatcher& messages;
  TZipNameDecoder decodeOemName = cp437ToWide;
  // Entries extracted at once, each on a thread of its own; with 1 all the
  // work stays on the calling thread. The messages are dispatched and the
  // progress reported on the calling thread in either case.
  unsigned threads = 1;
  // Null where names are told apart exactly as stored.
  TNameKey nameKey = nullptr;
  // May be empty.
  TExtractFailed failed = nullptr;
};

// True when every entry of the archive came out (each file written and
// verified, each folder made); false, with the cause told to `failed`, for
// an archive without entries or as soon as one entry fails, when the
// extraction stops on every thread. Files finished before the failure stay;
// those under way are deleted, even where they were replacing an earlier file.
// Never throws.
bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress, const TExtractServices& services);

// The same from the package the caller holds open (IPackageFileSystem::openHeldArchive).
bool extractPackage(IHeldFile& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress, const TExtractServices& services);

// The same with the platform's files and message queue, on every core the
// process may use.
bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress);

// The entry's stored path made relative with "\" between folders; empty when
// the path is absolute, names a drive or a share, climbs out through "..", or
// holds a name Windows would change or treat as a device (a trailing dot or
// space, "CON", "nul.txt", characters such as "?" or "|").
std::wstring safeRelativePath(const std::wstring& storedName);

}  // namespace ws
