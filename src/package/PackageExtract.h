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

struct TExtractServices {
  IPackageFileSystem& files;
  IMessageDispatcher& messages;
  TZipNameDecoder decodeOemName = cp437ToWide;
  // Overlap inflating and writing with reading on a second core, when there is one.
  bool backgroundDecoding = true;
};

// True when at least one entry (file or folder) came out. Never throws.
bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress, const TExtractServices& services);

// The same with the platform's files and message queue.
bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress);

// The entry's stored path made relative with "\" between folders; empty when
// the path is absolute, names a drive or a share, or climbs out through "..".
std::wstring safeRelativePath(const std::wstring& storedName);

}  // namespace ws
