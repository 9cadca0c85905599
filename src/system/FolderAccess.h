#pragma once
// Who may change the folders that hold what runs elevated (the uninstaller
// "Apps & features" starts, a service of the system, a product started with
// administrator rights). Access lists are the platform's SDDL texts, so that
// what is asked for each folder can be read and checked as it stands.
//
// A folder the installation makes outside the installing account's own
// profile gets the protected list: Administrators and SYSTEM full control,
// Users read and execute, nothing inherited from the folder above. An
// existing one there is used only when no other account can write it, nor
// rename or replace a folder above it. Inside the profile only the
// installing account writes, and that is accepted, except for the folder of
// a service, which gets the protected list wherever it is.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/FileSystem.h"
#include "system/PathResolver.h"

namespace ws {

struct TAccessEntry {
  bool allow = true;
  bool inheritOnly = false;   // passed on to what the folder holds, not for the folder itself
  std::uint32_t rights = 0;
  std::wstring account;       // a SID ("S-1-5-32-545") or its SDDL abbreviation ("BU")
};

struct TAccessList {
  std::wstring owner;
  bool everyoneMayDoAll = false;  // no access list at all
  std::vector<TAccessEntry> entries;
};

// The owner and access list of an SDDL text; nothing when it cannot be read.
std::optional<TAccessList> parseAccessList(const std::wstring& sddl);

// Whether an account other than Administrators, SYSTEM, TrustedInstaller and
// `account` (the installing one) can put, change or delete files in the
// folder or in folders made in it, or change its access list.
bool othersCanWrite(const TAccessList& list, const std::wstring& account);
// Whether such an account can rename or delete the folder or what it holds,
// or change its access list: for the folders above the one that is used.
bool othersCanReplace(const TAccessList& list, const std::wstring& account);

struct TFolderSafety {
  bool safe = true;
  std::wstring folder;  // the folder refused
  std::wstring why;
  std::vector<std::wstring> made;  // folders made, top first
};

// Makes `dir` and the missing folders above it (protected outside the
// profile) and checks the existing ones as above; `protect` gives `dir` the
// protected list also inside the profile (a service's folder).
TFolderSafety prepareElevatedFolder(IFileSystem& files, IPathResolver& paths, const std::wstring& profile,
                                    const std::wstring& dir, bool protect);

}  // namespace ws
