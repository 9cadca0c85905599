#pragma once
// Windows only: files and folders opened without following links, checked
// through their handles (see common/LinkSafety.h for the rule).
#include <windows.h>

#include <string>

#include "common/LinkSafety.h"

namespace ws {

// GetFullPathNameW; "\\?\" paths as they are.
std::wstring win32FullPath(const std::wstring& path);

// How an entry opened with FILE_FLAG_OPEN_REPARSE_POINT relates to its path.
enum class TOpenedEntry { Plain, Link, Elsewhere, Unknown };
// Plain: the entry itself, reached through no link between the nearest of the
// system's and the user's known folders (or the drive's root) and it; Link:
// the entry is a symbolic link or junction (the handle is the link);
// Elsewhere: its final path is not where the path says it is (a link on the
// way, or one that Wine follows at the name itself). The known folders' own
// links (a profile moved to another drive, Wine's desktop) are the machine's.
TOpenedEntry inspectOpened(HANDLE h, const std::wstring& fullPath, BY_HANDLE_FILE_INFORMATION& info);

// Deletes the file, or removes the empty folder, at path through a handle
// opened on the entry itself; read-only is cleared first. A link there is
// removed as the link when `removeLinks`, else kept.
TRemoval removeEntry(const std::wstring& path, bool folder, bool removeLinks = true);

// Creates the file new, or replaces a plain file of its own (one name, no
// link), never through a link; the handle has `access` and shares `share`. INVALID_HANDLE_VALUE with `error` set otherwise (kErrorThroughLink,
// kErrorHardLinked or the system's code).
HANDLE createPlainFile(const std::wstring& path, DWORD access, DWORD share, DWORD flags, long& error);

// Marks an open file or empty folder for deletion when its handle closes.
bool deleteOnClose(HANDLE h);

}  // namespace ws
