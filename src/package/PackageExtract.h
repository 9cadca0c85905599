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
};

// True when what the archive holds came out: at least one of its file
// entries, or for an archive of folders only, one of its folders. Never throws.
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
