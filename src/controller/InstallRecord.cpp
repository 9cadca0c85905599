/*
 * Keeps the list of what an installation wrote into its folder and uses it to undo that. The
 * record is UTF-8 text: a header line, a use line, then one folder= or file= line per entry, each
 * ending in CRLF. TInstallRecordWriter writes the whole record once and then appends each new
 * entry as one line. readInstallRecord parses the file back, and folderUseBeforeInstall decides
 * Own or Shared from an earlier record, the folder's contents and the uninstall entry.
 * deleteRecordedEntries deletes only paths that pass isSafeRelativePath and that TLinkMap finds
 * reachable without crossing a link.
 */
#include "controller/InstallRecord.h"

#include <algorithm>
#include <map>
#include <vector>

#include "common/RegistryString.h"
#include "common/TextHelpers.h"
#include "system/RegistryRecords.h"
#include "system/ShellFiles.h"

namespace ws {
namespace {

constexpr char kRecordHeader[] = "websetup-record 1";
constexpr char kUseOwn[] = "use=own";
constexpr char kUseShared[] = "use=shared";
constexpr char kFilePrefix[] = "file=";
constexpr char kFolderPrefix[] = "folder=";

// Splits on LF and drops a CR before it, so "a\r\nb" and "a\nb\r\n" both give {a, b}; no empty
// line follows a final line break.
std::vector<std::wstring> lines(const std::string& utf8) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(utf8ToWide(line));
    start = end + 1;
  }
  return out;
}

std::vector<std::wstring> parts(const std::wstring& relative) {
  std::vector<std::wstring> out;
  splitToList(out, relative, L'\\');
  return out;
}

std::string recordText(const TInstallRecord& record) {
  // Folders are written before files; readInstallRecord accepts the lines in any order.
  std::string text = std::string(kRecordHeader) + "\r\n";
  text += std::string(record.use == TFolderUse::Shared ? kUseShared : kUseOwn) + "\r\n";
  for (const auto& f : record.folders) text += kFolderPrefix + wideToUtf8(f) + "\r\n";
  for (const auto& f : record.files) text += kFilePrefix + wideToUtf8(f) + "\r\n";
  return text;
}

bool holdsAnything(IFileSystem& files, const std::wstring& dir) {
  std::vector<TDirEntry> entries;
  // A folder that cannot be listed counts as holding nothing.
  if (!files.listDirectory(dir + L"\\*", entries)) return false;
  return std::any_of(entries.begin(), entries.end(),
                     [](const TDirEntry& e) { return e.name != L"." && e.name != L".."; });
}

}  // namespace

bool TLinkMap::reachableWithoutLinks(const std::wstring& relative) {
  const auto names = parts(relative);
  std::wstring folder = dir_;
  // The last part is the entry itself and is not checked: for a\b\f.txt, a is looked up in dir and
  // b in dir\a.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (isLinkIn(folder, names[i])) return false;
    folder += L"\\" + names[i];
  }
  return true;
}

bool TLinkMap::isLinkIn(const std::wstring& folder, const std::wstring& name) {
  // Keys and names are upper-cased so that lookups ignore case. Each folder is listed the first
  // time it is asked about, and a folder that cannot be listed is cached as holding no links.
  auto it = links_.find(upperCase(folder));
  if (it == links_.end()) {
    std::vector<TDirEntry> entries;
    std::set<std::wstring> found;
    if (files_.listDirectory(folder + L"\\*", entries))
      for (const auto& e : entries)
        if (e.isLink) found.insert(upperCase(e.name));
    it = links_.emplace(upperCase(folder), std::move(found)).first;
  }
  return it->second.count(upperCase(name)) > 0;
}

std::wstring relativeTo(const std::wstring& dir, const std::wstring& path) {
  const std::wstring prefix = upperCase(stripTrailingBackslash(dir)) + L"\\";
  if (upperCase(path).rfind(prefix, 0) != 0) return {};
  return path.substr(prefix.size());
}

bool isSafeRelativePath(const std::wstring& path) {
  // A colon anywhere refuses both a drive (C:x) and a stream (f.txt:s). Forward slashes become
  // backslashes before the parts are checked, so a/../b is refused too.
  if (path.empty() || path.front() == L'\\' || path.front() == L'/' || containsText(L":", path)) return false;
  for (const auto& part : parts(replaceAllText(path, L"/", L"\\", true)))
    if (part.empty() || part == L"." || part == L"..") return false;
  return true;
}

bool uninstallEntryNamesFolder(IRegistry& registry, const std::wstring& softId, const std::wstring& dir) {
  const std::wstring key = uninstallKeyPath(softId);
  const std::wstring folder = stripTrailingBackslash(dir);
  const std::wstring location = regReadString(registry, HKeyRoot::LocalMachine, key, kValInstallLocation);
  if (!location.empty() && sameTextIgnoringCase(stripTrailingBackslash(location), folder)) return true;
  std::wstring uninstaller = regReadString(registry, HKeyRoot::LocalMachine, key, kValUninstallString);
  // A quoted command keeps only the text inside its first pair of quotes, which drops its
  // arguments.
  if (uninstaller.starts_with(L"\"")) uninstaller = uninstaller.substr(1, uninstaller.find(L'"', 1) - 1);
  return !uninstaller.empty() && sameTextIgnoringCase(stripTrailingBackslash(extractFileDir(uninstaller)), folder);
}

TFolderUse folderUseBeforeInstall(IFileSystem& files, IRegistry& registry, const std::wstring& dir,
                                  const std::wstring& softId) {
  // An earlier record decides first, so a folder once shared stays shared. Only after that is a
  // folder with contents treated as Own, and only when the product's uninstall entry points at it.
  if (const auto earlier = readInstallRecord(files, dir)) return earlier->use;
  if (!holdsAnything(files, dir)) return TFolderUse::Own;
  return uninstallEntryNamesFolder(registry, softId, dir) ? TFolderUse::Own : TFolderUse::Shared;
}

std::optional<TInstallRecord> readInstallRecord(IFileSystem& files, const std::wstring& dir) {
  std::string bytes;
  if (!files.readFile(stripTrailingBackslash(dir) + L"\\" + kInstallRecordName, bytes, kInstallRecordMaxBytes))
    return std::nullopt;
  const auto all = lines(bytes);
  // Without the exact header on the first line, the file is not taken as a record.
  if (all.empty() || all[0] != asciiToWide(kRecordHeader)) return std::nullopt;
  TInstallRecord record;
  for (const auto& line : all) {
    const std::string text = wideToUtf8(line);
    // Every line is tried, the header included, which matches none of the cases; unknown lines are
    // ignored and the last use line wins. std::size of a prefix counts its terminating zero, hence
    // the -1: "file=" cuts 5 characters.
    if (text == kUseShared) record.use = TFolderUse::Shared;
    else if (text == kUseOwn) record.use = TFolderUse::Own;
    else if (text.rfind(kFilePrefix, 0) == 0) record.files.insert(line.substr(std::size(kFilePrefix) - 1));
    else if (text.rfind(kFolderPrefix, 0) == 0) record.folders.insert(line.substr(std::size(kFolderPrefix) - 1));
  }
  return record;
}

bool TInstallRecordWriter::open(IFileSystem& files, IFileStore& store, const std::wstring& dir,
                                TInstallRecord record) {
  const std::wstring folder = stripTrailingBackslash(dir);
  // The record file lists itself, so the uninstaller removes it with the rest.
  record.files.insert(kInstallRecordName);
  std::lock_guard lock(mutex_);
  record_ = std::move(record);
  // The folder must exist before the record file can be created in it.
  if (!files.directoryExists(folder)) files.forceDirectories(folder);
  // The whole record is on disk before any entry is added.
  return file_.open(store, folder + L"\\" + kInstallRecordName, recordText(record_));
}

void TInstallRecordWriter::addFile(const std::wstring& relative) { append(record_.files, kFilePrefix, relative); }

void TInstallRecordWriter::addFolder(const std::wstring& relative) {
  append(record_.folders, kFolderPrefix, relative);
}

void TInstallRecordWriter::append(std::set<std::wstring>& entries, const char* prefix, const std::wstring& relative) {
  {
    std::lock_guard lock(mutex_);
    // A path already recorded is neither stored nor written a second time. The set is checked
    // under the lock, and the line is written after the lock is released.
    if (!entries.insert(relative).second) return;
  }
  file_.append(prefix + wideToUtf8(relative));
}

TInstallRecord TInstallRecordWriter::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

bool TInstallRecordWriter::current() const { return file_.current(); }

void TInstallRecordWriter::close() { file_.close(); }

TRecordedRemoval deleteRecordedEntries(IFileSystem& files, const std::wstring& dir, const TInstallRecord& record) {
  const std::wstring base = stripTrailingBackslash(dir);
  TLinkMap links(files, base);
  TRecordedRemoval result;
  for (const auto& relative : record.files) {
    // An unsafe path, or one reached through a link, counts as kept without touching the disk. A
    // safe path that is already gone counts as neither deleted nor kept.
    const bool safe = isSafeRelativePath(relative) && links.reachableWithoutLinks(relative);
    const std::wstring full = base + L"\\" + relative;
    if (safe && !files.fileExists(full)) continue;
    if (safe && deleteFileForced(files, full)) ++result.deleted;
    else ++result.kept;
  }
  std::vector<std::wstring> folders(record.folders.begin(), record.folders.end());
  // The deepest first, so that a parent is empty by the time its turn comes.
  std::sort(folders.begin(), folders.end(),
            [](const std::wstring& a, const std::wstring& b) { return parts(a).size() > parts(b).size(); });
  for (const auto& relative : folders) {
    // The \x suffix makes the folder itself one of the steps checked for a link. Unsafe folders,
    // and folders that are missing or not empty, are left alone without being counted.
    if (!isSafeRelativePath(relative) || !links.reachableWithoutLinks(relative + L"\\x")) continue;
    const std::wstring full = base + L"\\" + relative;
    if (files.directoryExists(full) && !holdsAnything(files, full) && files.removeDirectory(full)) ++result.deleted;
  }
  return result;
}

}  // namespace ws
