/*
 * Implements the in-memory disk. Each call resolves its path to a full canonical form, upper-cases
 * it with key and looks it up in nodes_, whose nodes keep the path as first written. Links exist
 * both as nodes flagged isLink and in links_, which maps the link's key to its resolved target.
 * resolve follows links for names along the way, and throughLink turns away removals, opens and
 * writes that pass through one. Internal calls pass verbatim paths so that a path already resolved
 * is not trimmed or length-checked again, and the public sets, counters and hooks let tests make
 * operations fail at chosen points.
 */
#include "fakes/FakeFileSystem.h"

#include "common/TextHelpers.h"

namespace ws::fakes {
namespace {

constexpr long kErrorPathNotFound = 3;
constexpr wchar_t kVerbatimPrefix[] = L"\\\\?\\";
constexpr std::size_t kMaxPath = 260;
// What a path past the length limit resolves to: a drive that is never there.
constexpr wchar_t kNowhere[] = L"?:\\";
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorSharingViolation = 32;
constexpr long kErrorDiskFull = 112;

// Compares the first two characters, the drive letter and colon, ignoring case; moveFile uses this
// to refuse moves between drives.
bool sameDrive(const std::wstring& a, const std::wstring& b) { return upperCase(a.substr(0, 2)) == upperCase(b.substr(0, 2)); }

// Only drive-letter paths count as absolute; anything else is joined to the current directory.
bool isAbsolute(const std::wstring& p) { return p.size() >= 2 && p[1] == L':'; }


// Splits on either separator and drops empty pieces, so "C:\a//b\" yields C:, a and b.
std::vector<std::wstring> components(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::wstring cur;
  for (wchar_t c : path) {
    if (c == L'\\' || c == L'/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::wstring parentOf(const std::wstring& resolved) {
  const auto at = resolved.rfind(L'\\');
  // With no separator past the drive root it falls back to the first three characters: the parent
  // of "C:\x" is "C:\", and the parent of "C:\" is itself.
  if (at == std::wstring::npos || at <= 2) return resolved.substr(0, 3);  // "C:\"
  return resolved.substr(0, at);
}

bool isDriveRoot(const std::wstring& resolved) { return resolved.size() == 3 && resolved[1] == L':'; }

// A resolved path, to be taken as it is when resolved again.
std::wstring verbatim(const std::wstring& resolved) { return kVerbatimPrefix + resolved; }

}  // namespace

// Each fake disk starts with drive C's root and the temp folder already present.
FakeFileSystem::FakeFileSystem() {
  addDirectory(L"C:\\");
  addDirectory(temp);
}

std::wstring FakeFileSystem::resolve(const std::wstring& path) const {
  // "\\?\" paths reach every name as it is spelt, at any length; the
  // others lose a final component's trailing dots and spaces, and paths of
  // kMaxPath characters or more lead nowhere.
  if (path.rfind(kVerbatimPrefix, 0) == 0) return resolve(path.substr(4), true);
  return resolve(path, false);
}

std::wstring FakeFileSystem::resolve(const std::wstring& path, bool verbatim, bool followLinks) const {
  // Relative paths are joined to the current directory first, so the length limit counts the full
  // form.
  const std::wstring full = isAbsolute(path) ? path : cwd_ + L"\\" + path;
  // A non-verbatim path of 260 characters or more resolves to "?:\", which no node has, so lookups
  // fail and forceDirectories refuses it.
  if (!verbatim && full.size() >= kMaxPath) return kNowhere;
  auto parts = components(full);
  // Only the last component is trimmed: "file.txt. " becomes "file.txt", while "." and ".." are
  // left for the loop below, and "..." stops trimming at "..".
  if (!verbatim && !parts.empty()) {
    std::wstring& last = parts.back();
    while (last.size() > 1 && (last.back() == L'.' || last.back() == L' ') && last != L"..") last.pop_back();
  }
  std::vector<std::wstring> out;
  for (const auto& p : parts) {
    if (p == L".") continue;
    if (p == L"..") {
      // ".." never removes the drive, so "C:\..\x" resolves to "C:\x".
      if (out.size() > 1) out.pop_back();
      continue;
    }
    out.push_back(p);
  }
  // Reached only when the path had no components; the result then defaults to drive C's root.
  if (out.empty()) return L"C:\\";
  std::wstring r = out[0] + L"\\";
  for (std::size_t i = 1; i < out.size(); ++i) {
    // No separator is added on the first join, because r already ends in the drive's "\".
    r += (i > 1 ? L"\\" : L"") + out[i];
    // A path through a link continues in the link's target.
    const auto link = links_.find(key(r));
    // Links are followed only for names along the way, not for the last name, so the link itself
    // can still be found, removed or read as a node. For example, with C:\j linked to D:\t,
    // "C:\j\f" becomes "D:\t\f", while "C:\j" stays "C:\j".
    if (followLinks && link != links_.end() && i + 1 < out.size()) r = link->second;
  }
  return r;
}

// Keys are the resolved path in upper case, which is what makes names case-insensitive.
std::wstring FakeFileSystem::key(const std::wstring& resolved) { return upperCase(resolved); }

// Both overloads resolve the path again, so callers that hold an already resolved path wrap it
// with verbatim to keep it from being trimmed a second time.
const FakeFileSystem::Node* FakeFileSystem::find(const std::wstring& path) const {
  const auto it = nodes_.find(key(resolve(path)));
  return it == nodes_.end() ? nullptr : &it->second;
}

FakeFileSystem::Node* FakeFileSystem::find(const std::wstring& path) {
  const auto it = nodes_.find(key(resolve(path)));
  return it == nodes_.end() ? nullptr : &it->second;
}

// Takes a resolved path; its parent must exist and be a directory, and a file in that place does
// not count.
bool FakeFileSystem::parentExists(const std::wstring& resolved) const {
  const auto it = nodes_.find(key(parentOf(resolved)));
  return it != nodes_.end() && it->second.isDirectory;
}

bool FakeFileSystem::fileExists(const std::wstring& path) {
  const Node* n = find(path);
  return n && !n->isDirectory;
}

bool FakeFileSystem::directoryExists(const std::wstring& path) {
  const Node* n = find(path);
  return n && n->isDirectory;
}

bool FakeFileSystem::copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists) {
  const Node* src = find(source);
  // Writes through links and onto hard-linked files are refused before the source bytes are taken.
  if (!src || src->isDirectory || refusedWrite(destination)) return false;
  const std::string bytes = src->bytes;
  if (Node* dst = find(destination)) {
    // An existing destination is overwritten only when failIfExists is off and the destination is
    // a writable file; its display path and flags stay as they were.
    if (failIfExists || dst->isDirectory || dst->readOnly) return false;
    dst->bytes = bytes;
    return true;
  }
  const std::wstring to = resolve(destination);
  // A new file needs its directory to exist already; copyFile never creates parents.
  if (!parentExists(to)) return false;
  // The new node keeps the destination's resolved spelling and is never read-only.
  nodes_[key(to)] = Node{to, false, false, bytes};
  return true;
}

bool FakeFileSystem::setAttributes(const std::wstring& path, std::uint32_t attributes) {
  Node* n = find(path);
  if (!n) return false;
  // The directory flag cannot be given to a file.
  if (!n->isDirectory && (attributes & kFileAttributeDirectory)) return false;
  // Any call without the read-only bit clears it, so the given attributes replace the node's flag
  // rather than adding to it.
  n->readOnly = (attributes & kFileAttributeReadOnly) != 0;
  return true;
}

// A folder of the fake disk held open: its entries as they are when listed.
class TFakeOpenFolder final : public IOpenFolder {
public:
  TFakeOpenFolder(FakeFileSystem& disk, std::wstring resolved) : disk_(disk), resolved_(std::move(resolved)) {}
  // Lists through listDirectory with a "*" pattern on the verbatim folder path, so parentOf yields
  // the folder itself; the "." and ".." entries that listDirectory adds are dropped here.
  bool list(std::vector<TDirEntry>& entries) override {
    std::vector<TDirEntry> all;
    if (!disk_.listDirectory(verbatim(resolved_) + L"\\*", all)) return false;
    entries.clear();
    for (auto& e : all)
      if (e.name != L"." && e.name != L"..") entries.push_back(std::move(e));
    // The hook runs after the entries are copied out, so any changes it makes to the disk show
    // only in the next listing.
    if (disk_.afterListing) disk_.afterListing(resolved_);
    return true;
  }

private:
  FakeFileSystem& disk_;
  std::wstring resolved_;
};

bool FakeFileSystem::throughLink(const std::wstring& path) const {
  const std::wstring plain = path.rfind(kVerbatimPrefix, 0) == 0 ? path.substr(4) : path;
  const auto parts = components(isAbsolute(plain) ? plain : cwd_ + L"\\" + plain);
  // Fewer than three components means at most a drive and one name, leaving nothing along the way.
  if (parts.size() < 3) return false;
  // Links a known folder is made of are the machine's: only those below the
  // deepest known folder on the way count.
  std::wstring walked = parts[0] + L"\\";
  std::vector<bool> linkAt(parts.size(), false);
  std::size_t from = 1;
  // Stops before the last component, because a link as the final name does not count as passing
  // through.
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    walked += (i > 1 ? L"\\" : L"") + parts[i];
    linkAt[i] = links_.count(key(walked)) > 0;
    // A match moves the starting point past that known folder, so links above it are ignored. With
    // C:\Users\me known and C:\Users a link, C:\Users\me\x is not through a link; a link at
    // C:\Users\me\d makes C:\Users\me\d\x one.
    for (const auto& known : knownFolders)
      if (key(known) == key(walked)) from = i + 1;
  }
  for (std::size_t i = from; i + 1 < parts.size(); ++i)
    if (linkAt[i]) return true;
  return false;
}

TRemoval FakeFileSystem::remove(const std::wstring& path, bool folder) {
  // Checked before resolving, because resolve would follow the link and act on its target.
  if (throughLink(path)) return TRemoval::Elsewhere;
  const std::wstring r = resolve(path);
  const auto it = nodes_.find(key(r));
  if (it == nodes_.end()) return TRemoval::Missing;
  // A link is removed whatever folder says, along with its entry in links_; the target is left
  // alone.
  if (it->second.isLink) {
    links_.erase(key(r));
    nodes_.erase(it);
    return TRemoval::Unlinked;
  }
  if (it->second.isDirectory != folder) return TRemoval::WrongKind;
  if (isDriveRoot(r) || locked.count(key(r)) || held.count(key(r))) return TRemoval::Failed;  // open without sharing its deletion
  if (folder && (key(r) == key(cwd_) || !below(verbatim(r)).empty())) return TRemoval::Failed;  // in use, not empty
  // Checked after the lock checks, so a hard-linked file that is also locked reports Failed.
  if (hardLinked.count(key(r))) return TRemoval::HardLinked;
  nodes_.erase(it);
  return TRemoval::Removed;
}

std::unique_ptr<IOpenFolder> FakeFileSystem::openFolder(const std::wstring& path, TRemoval& why) {
  if (throughLink(path)) {
    why = TRemoval::Elsewhere;
    return nullptr;
  }
  const std::wstring r = resolve(path);
  const auto it = nodes_.find(key(r));
  // Removed here means the folder can be opened; a link at the last name is not followed and gives
  // LinkKept.
  why = it == nodes_.end() ? TRemoval::Missing
        : it->second.isLink ? TRemoval::LinkKept
        : !it->second.isDirectory ? TRemoval::WrongKind
                                  : TRemoval::Removed;
  if (why != TRemoval::Removed) return nullptr;
  return std::make_unique<TFakeOpenFolder>(*this, r);
}

long FakeFileSystem::refusedWrite(const std::wstring& path) const {
  // The order decides the code: a link along the way or at the path comes before a hard link, and
  // a missing path is not refused.
  if (throughLink(path)) return kErrorThroughLink;
  const auto it = nodes_.find(key(resolve(path)));
  if (it == nodes_.end()) return 0;
  if (it->second.isLink) return kErrorThroughLink;
  if (hardLinked.count(it->first)) return kErrorHardLinked;
  return 0;
}

bool FakeFileSystem::forceDirectories(const std::wstring& path) {
  const std::wstring r = resolve(path);
  // A path that is too long fails here rather than creating "?:\".
  if (r == kNowhere) return false;
  // An existing node answers at once: true for a directory, false for a file standing in the way.
  if (const Node* n = find(verbatim(r))) return n->isDirectory;
  // Parents are made first, recursing up to the drive root, which is created without a parent
  // check; each step passes a verbatim path so the resolved name is not trimmed again.
  if (!isDriveRoot(r) && !forceDirectories(verbatim(parentOf(r)))) return false;
  nodes_[key(r)] = Node{r, true, false, {}};
  return true;
}

long FakeFileSystem::setCurrentDirectory(const std::wstring& path) {
  const std::wstring r = resolve(path);
  if (!directoryExists(verbatim(r))) return kErrorPathNotFound;
  cwd_ = r;
  return 0;
}

bool FakeFileSystem::listDirectory(const std::wstring& pattern, std::vector<TDirEntry>& entries) {
  entries.clear();
  const std::wstring r = resolve(pattern);
  // The pattern's last component is dropped, whatever it is, so "C:\d\*.txt" lists everything in
  // C:\d; no filtering by pattern happens.
  const std::wstring dir = parentOf(r);
  if (!directoryExists(verbatim(dir))) return false;
  // Drive roots are listed without "." and "..".
  if (!isDriveRoot(dir)) {
    entries.push_back({L".", true});
    entries.push_back({L"..", true});
  }
  const std::wstring prefix = key(dir) + (isDriveRoot(dir) ? L"" : L"\\");
  for (const auto& [k, node] : nodes_) {
    if (k.size() <= prefix.size() || k.rfind(prefix, 0) != 0) continue;
    // A key with another separator after the prefix lies deeper down and is skipped, leaving only
    // direct children.
    if (k.find(L'\\', prefix.size()) != std::wstring::npos) continue;
    // Names come from the display path, so they keep the spelling they were created with.
    entries.push_back({node.displayPath.substr(node.displayPath.rfind(L'\\') + 1), node.isDirectory, node.isLink});
  }
  return true;
}

bool FakeFileSystem::freeBytesForCaller(const std::wstring& drive, std::uint64_t& bytes) {
  const auto it = freeBytes.find(upperCase(drive));
  if (it == freeBytes.end()) return false;
  bytes = it->second;
  return true;
}

long FakeFileSystem::writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) {
  // failWritesWith fails every write before anything is counted or checked.
  if (failWritesWith) return failWritesWith;
  if (const long refused = refusedWrite(path)) return refused;
  if (locked.count(key(resolve(path)))) return kErrorSharingViolation;  // open in a program that shares no writing
  // beforeWrite and writeCount see only writes that passed the link, hard-link and lock checks;
  // the hook receives the number this write is about to take.
  if (beforeWrite) beforeWrite(writeCount + 1);
  // The count rises even for writes that later fail on a missing parent or a held or read-only
  // target, so failingWrite = 2 fails the second counted attempt.
  if (++writeCount == failingWrite) return kErrorDiskFull;
  const std::wstring r = resolve(path);
  if (!parentExists(r)) return kErrorPathNotFound;
  if (held.count(key(r))) return kErrorSharingViolation;
  // An existing writable file is replaced whole and loses no flags it had, since read-only ones
  // never get this far; directories are refused.
  if (const Node* n = find(verbatim(r)); n && (n->isDirectory || n->readOnly)) return kErrorAccessDenied;
  nodes_[key(r)] = Node{r, false, false, std::string(bytes.begin(), bytes.end())};
  return 0;
}

// Reads through file links by way of content; a file larger than maxBytes fails and leaves bytes
// unchanged.
bool FakeFileSystem::readFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) {
  const auto read = content(path);
  if (!read || read->size() > maxBytes) return false;
  bytes = *read;
  return true;
}

bool FakeFileSystem::createDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) {
  const std::wstring r = resolve(path);
  // A folder directly under a drive root can be made even if that root is not there yet; deeper
  // parents must already exist.
  if (isDriveRoot(parentOf(r))) forceDirectories(verbatim(parentOf(r)));  // every drive has its root
  if (find(r) || !parentExists(r)) return false;
  nodes_[key(r)] = Node{r, true, false, {}};
  accessLists[key(r)] = sddl;
  // Only the exact kPrivateFolderAccess string marks the folder private, while the access list is
  // recorded either way.
  if (sddl == kPrivateFolderAccess) privateDirectories.insert(key(r));
  return true;
}

bool FakeFileSystem::setFolderAccess(const std::wstring& path, const std::wstring& sddl) {
  TRemoval why = TRemoval::Failed;
  // openFolder serves only as a check here: the path must be an existing real folder that is not
  // reached through a link.
  if (!openFolder(path, why)) return false;
  accessLists[key(resolve(path))] = sddl;
  return true;
}

std::wstring FakeFileSystem::folderAccess(const std::wstring& path) {
  TRemoval why = TRemoval::Failed;
  if (!openFolder(path, why)) return {};
  const std::wstring k = key(resolve(path));
  // A list given through this fake comes back with "O:BA" put in front; an existingAccess entry
  // comes back exactly as stored.
  if (const auto given = accessLists.find(k); given != accessLists.end()) return L"O:BA" + given->second;
  if (const auto before = existingAccess.find(k); before != existingAccess.end()) return before->second;
  // Any other existing folder gets this fixed default.
  return L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)";
}

bool FakeFileSystem::fileSize(const std::wstring& path, std::uint64_t& bytes) {
  const Node* n = find(path);
  if (!n || n->isDirectory) return false;
  bytes = n->bytes.size();
  return true;
}

bool FakeFileSystem::readAttributes(const std::wstring& path, std::uint32_t& attributes) {
  const Node* n = find(path);
  if (!n) return false;
  attributes = (n->isDirectory ? kFileAttributeDirectory : 0) | (n->readOnly ? kFileAttributeReadOnly : 0) |
               (n->isLink ? kFileAttributeReparsePoint : 0);
  // A plain writable file reports kFileAttributeNormal instead of 0.
  if (attributes == 0) attributes = kFileAttributeNormal;
  return true;
}

bool FakeFileSystem::moveFile(const std::wstring& from, const std::wstring& to) {
  const std::wstring source = resolve(from), target = resolve(to);
  const auto it = nodes_.find(key(source));
  // Refuses a held source, any existing target (there is no overwrite), a missing target parent,
  // and moves between drives.
  if (it == nodes_.end() || held.count(key(source)) || nodes_.count(key(target)) || !parentExists(target) ||
      !sameDrive(source, target))
    return false;
  // Only empty directories move, because their children's keys would otherwise stay under the old
  // path.
  if (it->second.isDirectory && !below(verbatim(source)).empty()) return false;
  Node node = it->second;
  // The node takes the target's resolved spelling, so listings show the new name.
  node.displayPath = target;
  nodes_.erase(it);
  nodes_[key(target)] = node;
  // What holds the file holds it under its new name.
  if (locked.erase(key(source))) locked.insert(key(target));
  return true;
}

bool FakeFileSystem::moveAfterRestart(const std::wstring& from, const std::wstring& to) {
  if (!exists(from)) return false;
  // Nothing moves now. The pair is recorded with both paths resolved, and an empty target stays
  // empty to mean deletion.
  afterRestart.emplace_back(resolve(from), to.empty() ? std::wstring() : resolve(to));
  return true;
}

std::string FakeFileSystem::snapshot() const {
  std::string out;
  // nodes_ is ordered by upper-case key, so the snapshot always lists in the same order and two
  // equal disks give equal text.
  for (const auto& [k, node] : nodes_) {
    out += wideToUtf8(node.displayPath) + (node.isDirectory ? "/" : "") + (node.readOnly ? " [read-only]" : "") +
           (node.isLink ? " [link]" : "");
    if (!node.isDirectory) out += " = " + node.bytes;
    out += "\n";
  }
  return out;
}

void FakeFileSystem::addFile(const std::wstring& path, const std::string& content, bool readOnly) {
  const std::wstring r = resolve(path);
  // Missing parents are created, and any node already at the path is overwritten.
  forceDirectories(verbatim(parentOf(r)));
  nodes_[key(r)] = Node{r, false, readOnly, content};
}

void FakeFileSystem::addDirectory(const std::wstring& path) { forceDirectories(path); }

void FakeFileSystem::addDirectoryLink(const std::wstring& path, const std::wstring& target) {
  const std::wstring r = resolve(path);
  forceDirectories(verbatim(parentOf(r)));
  // The target folder is created as well, and the link maps to its resolved path; the link node is
  // marked as a directory so it lists as one.
  forceDirectories(target);
  Node node{r, true, false, {}};
  node.isLink = true;
  nodes_[key(r)] = node;
  links_[key(r)] = resolve(target);
}

void FakeFileSystem::addFileLink(const std::wstring& path, const std::wstring& target) {
  const std::wstring r = resolve(path);
  forceDirectories(verbatim(parentOf(r)));
  // Unlike addDirectoryLink, this does not create the target, so content on the link reads as
  // missing until a file exists there.
  Node node{r, false, false, {}};
  node.isLink = true;
  nodes_[key(r)] = node;
  links_[key(r)] = resolve(target);
}

void FakeFileSystem::replaceByLink(const std::wstring& path, const std::wstring& target) {
  const std::wstring r = resolve(path);
  // Everything below the folder is erased first, then the folder itself, so the new link has no
  // leftover children in nodes_.
  for (const auto& inside : below(verbatim(r))) nodes_.erase(key(resolve(verbatim(inside))));
  nodes_.erase(key(r));
  addDirectoryLink(verbatim(r), target);
}

std::wstring FakeFileSystem::verbatimPath(const std::wstring& path) {
  // As GetFullPathNameW: the path made full, links on the way left as they are.
  if (path.rfind(kVerbatimPrefix, 0) == 0) return path;
  // With followLinks off, links along the way stay in the result, unlike resolve; a path that is
  // already verbatim is returned as given.
  return verbatim(resolve(path, false, false));
}

bool FakeFileSystem::exists(const std::wstring& path) const { return find(path) != nullptr; }

std::optional<std::string> FakeFileSystem::content(const std::wstring& path) const {
  const Node* n = find(path);
  if (!n || n->isDirectory) return std::nullopt;
  // A file link is read through its target, and a target that is itself a link is followed again.
  if (n->isLink) return content(verbatim(links_.at(key(n->displayPath))));
  return n->bytes;
}

bool FakeFileSystem::isReadOnly(const std::wstring& path) const {
  const Node* n = find(path);
  return n && n->readOnly;
}

std::vector<std::wstring> FakeFileSystem::below(const std::wstring& dir) const {
  const std::wstring r = resolve(dir);
  // Drive roots already end in "\", so no separator is added for them.
  const std::wstring prefix = key(r) + (isDriveRoot(r) ? L"" : L"\\");
  std::vector<std::wstring> out;
  for (const auto& [k, node] : nodes_)
    if (k.size() > prefix.size() && k.rfind(prefix, 0) == 0) out.push_back(node.displayPath);
  return out;
}

}  // namespace ws::fakes
