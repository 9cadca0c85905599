#pragma once
// The elevated program writes and deletes at paths other accounts and the
// user's own programs can prepare (the temporary folder, the desktop, a data
// folder). It never acts through a symbolic link, junction, mount point or
// hard link there: the entry is opened itself (not what a link at its name
// points at), its real place is read back through the handle, and it must be
// where the path says, counted from the nearest of the system's and the
// user's known folders (or the drive's root). Links a known folder itself is
// made of (a profile moved to another drive, Wine's desktop) are the
// machine's and taken as they are; below it none is followed.
#include <string>

namespace ws {

// What became of removing one entry.
enum class TRemoval {
  Removed,     // deleted
  Unlinked,    // the entry was a link (or junction): the link is gone, its target untouched
  LinkKept,    // the entry is a link, and links were to be kept: left alone
  Missing,     // nothing there
  Elsewhere,   // a link leads the path away from its folder: left alone
  HardLinked,  // the file has other names: left alone
  WrongKind,   // a folder where a file was meant, or the other way round
  Failed,      // refused by the system (in use, not empty, access denied)
};

inline bool isGone(TRemoval r) { return r == TRemoval::Removed || r == TRemoval::Unlinked; }

// Error codes of the platform's kind for refusals, chosen for their texts.
inline constexpr long kErrorThroughLink = 1921;  // "The name of the file cannot be resolved by the system"
inline constexpr long kErrorHardLinked = 1142;   // the file has more links than one

// The text for a refusal code; empty for the system's own codes.
inline std::wstring refusalText(long code) {
  if (code == kErrorThroughLink) return L"a link there or on the way leads elsewhere";
  if (code == kErrorHardLinked) return L"the file has other names (hard links)";
  return {};
}

// One line for the log.
inline std::wstring describe(TRemoval r) {
  switch (r) {
    case TRemoval::Removed: return L"deleted";
    case TRemoval::Unlinked: return L"a link: the link removed, what it points at untouched";
    case TRemoval::LinkKept: return L"a link: left alone";
    case TRemoval::Missing: return L"not there";
    case TRemoval::Elsewhere: return L"reached through a link: left alone";
    case TRemoval::HardLinked: return L"a file with other names (hard links): left alone";
    case TRemoval::WrongKind: return L"not of the kind expected: left alone";
    case TRemoval::Failed: return L"could not be deleted";
  }
  return {};
}

}  // namespace ws
