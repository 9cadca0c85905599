/*
 * Judges from SDDL text whether accounts other than trusted ones could write into, or swap, a
 * folder, and prepares a folder path for the elevated program. parseAccessList turns the text into
 * an owner and allow or deny entries with numeric rights, and othersCanWrite and othersCanReplace
 * ask anyWriter whether an untrusted owner or allow entry grants any of the chosen rights.
 * prepareElevatedFolder walks each folder from below the drive root down to the target, checking
 * those that exist and creating those that do not; the first failed check stops the walk and
 * reports the folder and why.
 */
#include "system/FolderAccess.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "common/TextHelpers.h"
#include "system/FolderGuard.h"

namespace ws {
namespace {

constexpr std::uint32_t kAddFile = 0x2, kAddSubfolder = 0x4, kDeleteChild = 0x40;
constexpr std::uint32_t kDelete = 0x10000, kWriteDac = 0x40000, kWriteOwner = 0x80000;
constexpr std::uint32_t kMaximumAllowed = 0x02000000, kGenericAll = 0x10000000, kGenericWrite = 0x40000000;
constexpr std::uint32_t kWriteRights =
    kAddFile | kAddSubfolder | kDeleteChild | kDelete | kWriteDac | kWriteOwner | kMaximumAllowed | kGenericAll | kGenericWrite;
// Unlike kWriteRights this leaves out adding files, adding subfolders and generic write, so a
// parent where others may only add entries still passes the replace check.
constexpr std::uint32_t kReplaceRights = kDeleteChild | kDelete | kWriteDac | kWriteOwner | kMaximumAllowed | kGenericAll;

struct TRightCode {
  const wchar_t* code;
  std::uint32_t rights;
};
// Each pair of letters in a rights field is looked up here, and the masks found are or-ed
// together.
constexpr TRightCode kRightCodes[] = {
    {L"GA", 0x10000000}, {L"GR", 0x80000000}, {L"GW", 0x40000000}, {L"GX", 0x20000000}, {L"RC", 0x20000},
    {L"SD", 0x10000},    {L"WD", 0x40000},    {L"WO", 0x80000},    {L"FA", 0x1F01FF},   {L"FR", 0x120089},
    {L"FW", 0x120116},   {L"FX", 0x1200A0},   {L"KA", 0xF003F},    {L"KR", 0x20019},    {L"KW", 0x20006},
    {L"KX", 0x20019},    {L"CC", 0x1},        {L"DC", 0x2},        {L"LC", 0x4},        {L"SW", 0x8},
    {L"RP", 0x10},       {L"WP", 0x20},       {L"DT", 0x40},       {L"LO", 0x80},       {L"CR", 0x100},
};

struct TAbbreviation {
  const wchar_t* code;
  const wchar_t* sid;
};
// Lets an entry naming an account by its two-letter code compare equal to the same account's full
// SID.
constexpr TAbbreviation kAbbreviations[] = {
    {L"BA", L"S-1-5-32-544"}, {L"SY", L"S-1-5-18"}, {L"CO", L"S-1-3-0"},  {L"OW", L"S-1-3-4"},
    {L"BU", L"S-1-5-32-545"}, {L"WD", L"S-1-1-0"},  {L"AU", L"S-1-5-11"}, {L"IU", L"S-1-5-4"},
};
// Administrators, the system, the installer service of Windows, and the
// creator and owner placeholders (which stand for whoever made an entry, or
// owns the folder: the owner is judged by itself).
constexpr const wchar_t* kTrusted[] = {L"S-1-5-32-544", L"S-1-5-18",
                                       L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                       L"S-1-3-0", L"S-1-3-4"};

// Upper-cases first, so "ba" also maps; a SID with no abbreviation comes back upper-cased.
std::wstring canonicalSid(std::wstring sid) {
  for (wchar_t& c : sid) c = static_cast<wchar_t>(std::towupper(c));
  for (const auto& a : kAbbreviations)
    if (sid == a.code) return a.sid;
  return sid;
}

// An empty SID is never trusted, and the account the program runs as counts as trusted alongside
// the fixed list.
bool trusted(const std::wstring& sid, const std::wstring& account) {
  const std::wstring s = canonicalSid(sid);
  if (s.empty()) return false;
  if (!account.empty() && s == canonicalSid(account)) return true;
  return std::any_of(std::begin(kTrusted), std::end(kTrusted), [&s](const wchar_t* t) { return s == t; });
}

// Hexadecimal, decimal, or two-letter codes one after another; a code not
// known counts as every right.
std::uint32_t parseRights(const std::wstring& text) {
  // An empty rights field grants nothing.
  if (text.empty()) return 0;
  try {
    // A number that stoul rejects throws, and the catch below turns that into every right.
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
      return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
      return static_cast<std::uint32_t>(std::stoul(text));
  } catch (...) {
    return 0xFFFFFFFF;
  }
  // Letter codes come in pairs, so an odd length cannot be read and counts as every right.
  if (text.size() % 2) return 0xFFFFFFFF;
  std::uint32_t rights = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const std::wstring code = upperCase(text.substr(i, 2));
    const auto known = std::find_if(std::begin(kRightCodes), std::end(kRightCodes),
                                    [&code](const TRightCode& r) { return code == r.code; });
    // "GRGW" gives the or of both masks, while "GRZZ" gives every bit because "ZZ" is unknown.
    rights |= known == std::end(kRightCodes) ? 0xFFFFFFFF : known->rights;
  }
  return rights;
}

// Semicolons inside parentheses do not split, so a bracketed condition stays one field;
// "A;OICI;FA;;;BA" gives six fields with the fourth and fifth empty, and empty text gives one
// empty field.
std::vector<std::wstring> fields(const std::wstring& ace) {
  std::vector<std::wstring> out(1);
  int depth = 0;
  for (const wchar_t c : ace) {
    if (c == L'(') ++depth;
    if (c == L')') --depth;
    if (c == L';' && depth == 0) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// Deny entries are stored with allow false and anyWriter looks only at allow entries, so a deny
// never cancels an allow.
bool isAllowType(const std::wstring& type) { return type == L"A" || type == L"OA" || type == L"XA" || type == L"ZA"; }
bool isDenyType(const std::wstring& type) { return type == L"D" || type == L"OD" || type == L"XD"; }

// A list with no access control, or an untrusted owner (an empty owner included), counts as
// writable by others outright. An allow entry for BU with rights 0x6 (add file and subfolder)
// makes othersCanWrite true but othersCanReplace false.
bool anyWriter(const TAccessList& list, const std::wstring& account, std::uint32_t rights, bool inheritedToo) {
  if (list.everyoneMayDoAll || !trusted(list.owner, account)) return true;
  return std::any_of(list.entries.begin(), list.entries.end(), [&](const TAccessEntry& e) {
    return e.allow && (inheritedToo || !e.inheritOnly) && (e.rights & rights) && !trusted(e.account, account);
  });
}

// The folders from below the drive's root down to dir.
std::vector<std::wstring> foldersDown(const std::wstring& dir, IPathResolver& paths) {
  const std::wstring full = paths.fullPath(dir);
  if (full.empty()) return {};
  const TPathNames names = splitFullPath(full);
  std::vector<std::wstring> out;
  std::wstring walked = names.root;
  for (const auto& name : names.names) out.push_back(walked += L"\\" + name);
  return out;
}

}  // namespace

// A letter of OGDS followed by a colon at depth zero switches the part being read; only the O and
// D parts are kept, and the group and audit parts are skipped.
std::optional<TAccessList> parseAccessList(const std::wstring& sddl) {
  // Split into the O:, G:, D: and S: parts, outside parentheses.
  std::wstring owner, dacl;
  bool haveDacl = false;
  wchar_t part = 0;
  int depth = 0;
  for (std::size_t i = 0; i < sddl.size(); ++i) {
    const wchar_t c = sddl[i];
    if (depth == 0 && i + 1 < sddl.size() && sddl[i + 1] == L':' && std::wcschr(L"OGDS", c)) {
      part = c;
      haveDacl = haveDacl || c == L'D';
      ++i;
      continue;
    }
    if (c == L'(') ++depth;
    if (c == L')') --depth;
    if (part == L'O') owner += c;
    if (part == L'D') dacl += c;
  }
  // No D part, or unbalanced parentheses, means the list cannot be judged at all.
  if (!haveDacl || depth != 0) return std::nullopt;
  TAccessList list;
  list.owner = owner;
  // The flags between "D:" and the first entry, such as "P", are checked only for
  // NO_ACCESS_CONTROL.
  const std::wstring flags = dacl.substr(0, dacl.find(L'('));
  list.everyoneMayDoAll = flags.find(L"NO_ACCESS_CONTROL") != std::wstring::npos;
  for (std::size_t open = dacl.find(L'('); open != std::wstring::npos;) {
    depth = 0;
    std::size_t close = open;
    for (; close < dacl.size(); ++close) {
      if (dacl[close] == L'(') ++depth;
      if (dacl[close] == L')' && --depth == 0) break;
    }
    if (close >= dacl.size()) return std::nullopt;
    const auto f = fields(dacl.substr(open + 1, close - open - 1));
    // An entry with fewer than six fields fails the whole list, while entry types other than allow
    // and deny are read and then dropped.
    if (f.size() < 6) return std::nullopt;
    if (isAllowType(f[0]) || isDenyType(f[0]))
      list.entries.push_back({isAllowType(f[0]), f[1].find(L"IO") != std::wstring::npos, parseRights(f[2]), f[5]});
    open = dacl.find(L'(', close);
  }
  return list;
}

bool othersCanWrite(const TAccessList& list, const std::wstring& account) {
  return anyWriter(list, account, kWriteRights, true);
}

// Parents are judged only by entries that apply to the folder itself, since inherit-only entries
// are skipped here.
bool othersCanReplace(const TAccessList& list, const std::wstring& account) {
  return anyWriter(list, account, kReplaceRights, false);
}

// Inside the profile, existing folders are taken as they are and missing ones are made with
// forceDirectories; outside it, the target must grant no untrusted writer, each parent no
// untrusted replacer, and missing folders are made protected and listed in made.
TFolderSafety prepareElevatedFolder(IFileSystem& files, IPathResolver& paths, const std::wstring& profile,
                                    const std::wstring& dir, bool protect) {
  TFolderSafety result;
  const std::wstring account = files.accountSid();
  const bool inProfile = !profile.empty() && liesWithin(dir, profile, paths);
  const auto chain = foldersDown(dir, paths);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::wstring& folder = chain[i];
    const bool last = i + 1 == chain.size();
    if (files.directoryExists(folder)) {
      if (inProfile) continue;
      const auto list = parseAccessList(files.folderAccess(folder));
      const wchar_t* why = !list ? L"its access list cannot be read"
                           : last && othersCanWrite(*list, account) ? L"other accounts can write in it"
                           : !last && othersCanReplace(*list, account) ? L"other accounts can rename or replace what it holds"
                                                                       : nullptr;
      // The reason comes back with the offending folder and the folders made before it.
      if (why) return {false, folder, why, result.made};
      continue;
    }
    // A folder that cannot be made is met by the extraction, which reports it.
    if (!(inProfile ? files.forceDirectories(folder) : files.createDirectoryWithAccess(folder, kProtectedFolderAccess)))
      return result;
    result.made.push_back(folder);
  }
  // Applied only when the target exists by now, to the target alone; its parents keep the access
  // lists they have.
  if (protect && !chain.empty() && files.directoryExists(dir)) files.setFolderAccess(chain.back(), kProtectedFolderAccess);
  return result;
}

}  // namespace ws
