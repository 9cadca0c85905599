/*
 * Writes, reads and acts on an installation journal. Each entry becomes a line of a kind word and
 * percent-escaped fields joined by tabs; TJournal appends it to the file through TGrowingFile as
 * it is added, and parseJournal reads such text back. undoJournal replays entries latest first,
 * removing folders and restarting services only after that pass, while completeJournal walks them
 * oldest first to delete, or schedule for the next restart, what was kept aside. A value under
 * kJournalsKey names the journal file for a later run of the same product.
 */
#include "controller/InstallJournal.h"

#include <algorithm>
#include <array>

#include "common/TextHelpers.h"
#include "system/ShellFiles.h"

namespace ws {
namespace {

constexpr char kJournalHeader[] = "websetup-journal 1";
// "-" marks a registry value that did not exist, so undoing it deletes the value rather than
// writing data back.
constexpr wchar_t kAbsent[] = L"-";
// Attributes a file or folder can be given back.
constexpr std::uint32_t kSettableAttributes = 0x01 | 0x02 | 0x04 | 0x20;

struct TKindName {
  TJournalKind kind;
  const wchar_t* name;
  std::size_t fields;
};
// The counts are exact: parseJournalLine refuses a line whose tab-separated parts are not one more
// than the count, so a value line has six parts.
constexpr std::array<TKindName, 16> kKinds{{
    {TJournalKind::Owner, L"owner", 2},          {TJournalKind::AsideFolder, L"aside", 1},
    {TJournalKind::FolderMade, L"folder", 1},
    {TJournalKind::FileMade, L"file", 1},        {TJournalKind::FileKept, L"kept", 2},
    {TJournalKind::FileStaged, L"staged", 2},    {TJournalKind::FileCopied, L"copied", 2},
    {TJournalKind::FileDropped, L"dropped", 1},  {TJournalKind::FileMoved, L"moved", 2},
    {TJournalKind::Attributes, L"attrs", 2},     {TJournalKind::FolderRemoved, L"rmdir", 1},
    {TJournalKind::KeyMade, L"key", 3},          {TJournalKind::Value, L"value", 5},
    {TJournalKind::ServiceMade, L"service", 1},  {TJournalKind::ServiceStopped, L"stopped", 1},
    {TJournalKind::Commit, L"commit", 0},
}};

const TKindName* kindByName(const std::wstring& name) {
  for (const auto& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

// Every enumerator has a row in kKinds, so the found iterator can always be dereferenced.
const TKindName& kindOf(TJournalKind kind) {
  return *std::find_if(kKinds.begin(), kKinds.end(), [kind](const TKindName& k) { return k.kind == kind; });
}

// Tabs separate the fields; names may hold anything else.
std::wstring escaped(const std::wstring& text) {
  // The percent sign is escaped too so that decoding stays unambiguous: a, a tab, b, then %
  // becomes "a%09b%25".
  std::wstring out;
  for (const wchar_t c : text) {
    switch (c) {
      case L'%': out += L"%25"; break;
      case L'\t': out += L"%09"; break;
      case L'\r': out += L"%0D"; break;
      case L'\n': out += L"%0A"; break;
      default: out += c;
    }
  }
  return out;
}

int hexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

std::optional<std::wstring> unescaped(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') {
      out += text[i];
      continue;
    }
    // Two characters must follow the percent: for "ab%4" i is 2 and i + 2 equals the size 4, so
    // the whole field is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<wchar_t>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Two lowercase digits per byte, high nibble first: a byte 0x1F gives "1f".
std::wstring hexOf(const std::uint8_t* data, std::size_t size) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Odd length or a non-hex digit gives nothing; empty text gives an empty vector, which still
// counts as valid.
std::optional<std::vector<std::uint8_t>> bytesOf(const std::wstring& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// Only the two WOW64 view bits survive the mask; text without digits reads as 0.
std::uint32_t viewOf(const std::wstring& text) {
  return static_cast<std::uint32_t>(std::wcstoul(text.c_str(), nullptr, 10)) & (kKeyWow64_64Key | kKeyWow64_32Key);
}

// The part after the last backslash; with none, rfind gives npos and npos + 1 wraps to 0, so the
// whole path is returned.
std::wstring leafKey(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

// Deletes the key when it holds neither values nor keys; true when it is gone.
bool deleteKeyIfEmpty(IRegistry& registry, HKeyRoot root, std::uint32_t view, const std::wstring& path) {
  // A key that cannot be opened counts as already gone, while a failed enumeration counts as not
  // empty. The parent, opened in the same view, deletes the leaf.
  std::unique_ptr<IRegistryKey> key;
  if (registry.openKey(root, path, kKeyRead | view, key) != kErrorSuccess) return true;
  std::vector<std::wstring> names;
  if (key->enumSubKeys(names) != kErrorSuccess || !names.empty()) return false;
  if (key->enumValueNames(names) != kErrorSuccess || !names.empty()) return false;
  key.reset();
  std::unique_ptr<IRegistryKey> parent;
  if (registry.openKey(root, parentKeyPath(path), kKeyAllAccess | view, parent) != kErrorSuccess) return false;
  return parent->deleteSubKey(leafKey(path)) == kErrorSuccess;
}

std::size_t depth(const std::wstring& path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), L'\\')); }

// True only when the listing succeeds and holds nothing but the dot entries.
bool holdsNothing(IFileSystem& files, const std::wstring& dir) {
  std::vector<TDirEntry> entries;
  if (!files.listDirectory(dir + L"\\*", entries)) return false;
  return std::all_of(entries.begin(), entries.end(), [](const TDirEntry& e) { return e.name == L"." || e.name == L".."; });
}

// Replays one journal backwards, counting in done_ what it undoes and what it leaves; folders and
// stopped services are collected during the pass and handled after it.
class TUndo {
public:
  explicit TUndo(const TJournalTools& tools) : t_(tools) {}

  // Latest change first, so each undo meets the state its own change left behind.
  TUndone run(const std::vector<TJournalEntry>& entries) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) undo(*it);
    // The deepest folders first: by now what they held is gone.
    std::sort(folders_.begin(), folders_.end(),
              [](const std::wstring& a, const std::wstring& b) { return depth(a) > depth(b); });
    // A folder already gone is skipped without counting; one that still holds anything, or cannot
    // be listed or removed, is noted and stays.
    for (const auto& folder : folders_) {
      if (!t_.files.directoryExists(folder)) continue;
      if (holdsNothing(t_.files, folder) && t_.files.removeDirectory(folder)) ++done_.foldersRemoved;
      else leave(L"the folder " + folder + L" holds other files; it stays");
    }
    // Services come back only after every file and registry entry is undone.
    for (const auto& name : stoppedServices_) startAgain(name);
    return done_;
  }

private:
  void undo(const TJournalEntry& e) {
    const auto& f = e.fields;
    switch (e.kind) {
      case TJournalKind::FileMade: removeFile(f[0]); break;
      case TJournalKind::FileKept: restore(f[0], f[1]); break;
      // Only the staged new content is deleted; the target file is left as it is.
      case TJournalKind::FileStaged:
        if (t_.files.fileExists(f[1])) deleteFileForced(t_.files, f[1]);
        break;
      case TJournalKind::FileCopied: writeBack(f[0], f[1]); break;
      // Moved back only when the destination still holds it and the source name is free, so
      // nothing in the way is overwritten.
      case TJournalKind::FileMoved:
        if (t_.files.fileExists(f[1]) && !t_.files.fileExists(f[0]) && !t_.files.moveFile(f[1], f[0]))
          leave(L"cannot move " + f[1] + L" back to " + f[0]);
        break;
      case TJournalKind::Attributes:
        // Applied only when the path still exists. The recorded decimal is masked to
        // kSettableAttributes: 8225 (0x2021) gives back 0x21, while 16 keeps no bit, so
        // kFileAttributeNormal is set instead.
        if (std::uint32_t now = 0; t_.files.readAttributes(f[0], now)) {
          const std::uint32_t before = static_cast<std::uint32_t>(std::wcstoul(f[1].c_str(), nullptr, 10));
          const std::uint32_t settable = before & kSettableAttributes;
          t_.files.setAttributes(f[0], settable ? settable : kFileAttributeNormal);
        }
        break;
      // The removed folder is made again at once, so that undoing older entries can put files back
      // into it.
      case TJournalKind::FolderRemoved: t_.files.forceDirectories(f[0]); break;
      case TJournalKind::FolderMade:
      case TJournalKind::AsideFolder: folders_.push_back(f[0]); break;
      case TJournalKind::KeyMade: removeKey(f); break;
      case TJournalKind::Value: restoreValue(f); break;
      case TJournalKind::ServiceMade: removeService(f[0]); break;
      case TJournalKind::ServiceStopped: stoppedServices_.push_back(f[0]); break;
      case TJournalKind::FileDropped:
      case TJournalKind::Owner:
      case TJournalKind::Commit: break;
    }
  }

  // False when a file is there and stays.
  bool removeFile(const std::wstring& path) {
    std::uint64_t size = 0;
    if (!t_.files.fileSize(path, size)) return true;
    if (!deleteFileForced(t_.files, path)) {
      leave(L"cannot delete " + path);
      return false;
    }
    ++done_.filesRemoved;
    done_.bytesRemoved += size;
    return true;
  }

  // The current file at path is removed first, then the kept copy is moved back; if that move
  // fails, its folder is made and the move tried once more.
  void restore(const std::wstring& path, const std::wstring& kept) {
    std::uint64_t size = 0;
    // Not there: it never was moved aside, and what lies at path is the file as it was.
    if (!t_.files.fileSize(kept, size)) return;
    if (!removeFile(path)) {
      leave(L"the former content of " + path + L" stays in " + kept);
      return;
    }
    // Its folder was made again by a folder's undo, or is made now.
    if (!t_.files.moveFile(kept, path) &&
        !(t_.files.forceDirectories(stripTrailingBackslash(extractFileDir(path))) && t_.files.moveFile(kept, path))) {
      leave(L"cannot put " + kept + L" back to " + path);
      return;
    }
    ++done_.filesRestored;
    done_.bytesRestored += size;
  }

  // Bad hex leaves the current file untouched and is noted. A file still present is deleted so
  // that writeNewFile, whose 0 means success here, can create it again.
  void writeBack(const std::wstring& path, const std::wstring& hex) {
    const auto bytes = bytesOf(hex);
    if (bytes && t_.files.fileExists(path)) deleteFileForced(t_.files, path);
    if (bytes && t_.files.writeNewFile(path, *bytes) == 0) {
      ++done_.filesRestored;
      done_.bytesRestored += bytes->size();
    } else {
      leave(L"cannot write back " + path);
    }
  }

  // Fields are root, view and path. A key that cannot be opened counts as removed, like an empty
  // one; a key still holding anything is noted.
  void removeKey(const std::vector<std::wstring>& f) {
    const auto root = rootFromName(f[0]);
    if (root && deleteKeyIfEmpty(t_.registry, *root, viewOf(f[1]), f[2])) ++done_.registryRestored;
    else leave(L"the registry key " + f[0] + L"\\" + f[2] + L" holds other values; it stays");
  }

  void restoreValue(const std::vector<std::wstring>& f) {
    const auto root = rootFromName(f[0]);
    bool valid = false;
    const auto before = valueFromText(f[4], valid);
    const std::uint32_t view = viewOf(f[1]);
    const std::wstring where = f[0] + L"\\" + f[2] + L" \"" + f[3] + L"\"";
    if (!root || !valid) {
      leave(L"the registry value " + where + L" is not one the journal can put back");
      return;
    }
    std::unique_ptr<IRegistryKey> key;
    // The value did not exist before, so it is deleted if it is there now; a missing key or value
    // means nothing to undo and is neither counted nor noted.
    if (!before) {
      if (t_.registry.openKey(*root, f[2], kKeyQueryValue | kKeySetValue | view, key) != kErrorSuccess) return;
      TRegValue now;
      if (key->queryValue(f[3], now) != kErrorSuccess) return;
      if (key->deleteValue(f[3]) == kErrorSuccess) ++done_.registryRestored;
      else leave(L"cannot delete the registry value " + where);
      return;
    }
    if (t_.registry.createKey(*root, f[2], kKeySetValue | view, key) == kErrorSuccess &&
        key->setValue(f[3], before->type, before->data) == kErrorSuccess)
      ++done_.registryRestored;
    else
      leave(L"cannot put back the registry value " + where);
  }

  // Counted once it was stopped and its removal attempted, whatever that removal returns.
  void removeService(const std::wstring& name) {
    if (!serviceExists(t_.services, name)) return;
    stopServiceAndWait(t_.services, name);
    ws::removeService(t_.services, name);
    ++done_.servicesRemoved;
  }

  // Services whose state cannot be read, or that already run or are starting, are left alone.
  void startAgain(const std::wstring& name) {
    const auto state = serviceState(t_.services, name);
    if (!state || *state == TServiceState::Running || *state == TServiceState::StartPending) return;
    if (startService(t_.services, name)) ++done_.servicesStarted;
    else leave(L"the service " + name + L" does not start again");
  }

  void leave(const std::wstring& what) {
    ++done_.left;
    if (t_.note) t_.note(what);
  }

  // Borrowed: a TUndo must not outlive the TJournalTools it was given.
  const TJournalTools& t_;
  TUndone done_;
  std::vector<std::wstring> folders_;
  std::vector<std::wstring> stoppedServices_;
};

}  // namespace

// None becomes "-"; otherwise the type in decimal, a colon and the data in hex, so type 1 with
// bytes 0x41 0x00 gives "1:4100".
std::wstring valueText(const std::optional<TRegValue>& value) {
  if (!value) return kAbsent;
  return std::to_wstring(static_cast<std::uint32_t>(value->type)) + L":" +
         hexOf(value->data.data(), value->data.size());
}

// valid tells the two empty results apart: true for "-", false for text that does not parse. The
// type is only read by wcstoul, and "4:" gives a value with empty data.
std::optional<TRegValue> valueFromText(const std::wstring& text, bool& valid) {
  valid = text == kAbsent;
  if (valid) return std::nullopt;
  const auto colon = text.find(L':');
  if (colon == std::wstring::npos || colon == 0) return std::nullopt;
  const auto data = bytesOf(text.substr(colon + 1));
  if (!data) return std::nullopt;
  valid = true;
  return TRegValue{static_cast<TRegType>(std::wcstoul(text.substr(0, colon).c_str(), nullptr, 10)), *data};
}

std::wstring journalLine(const TJournalEntry& entry) {
  std::wstring line = kindOf(entry.kind).name;
  for (const auto& field : entry.fields) line += L"\t" + escaped(field);
  return line;
}

// Splits at every tab, keeping empty parts, so an empty line yields one empty part that names no
// kind. Any field that fails to unescape refuses the whole line.
std::optional<TJournalEntry> parseJournalLine(const std::wstring& line) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find(L'\t', start);
    parts.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
    if (tab == std::wstring::npos) break;
    start = tab + 1;
  }
  const TKindName* kind = kindByName(parts[0]);
  if (!kind || parts.size() != kind->fields + 1) return std::nullopt;
  TJournalEntry entry{kind->kind, {}};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto field = unescaped(parts[i]);
    if (!field) return std::nullopt;
    entry.fields.push_back(std::move(*field));
  }
  return entry;
}

// Lines end at a newline with an optional carriage return. Empty text, or a first complete line
// other than the header, is not a journal; after the header, lines that do not parse are skipped.
std::optional<std::vector<TJournalEntry>> parseJournal(const std::string& utf8) {
  std::vector<TJournalEntry> entries;
  std::size_t start = 0;
  bool header = true;
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    // A last line without its end was cut by the kill: the change it names was not made.
    if (end == std::string::npos) break;
    std::string line = utf8.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      if (line != kJournalHeader) return std::nullopt;
      header = false;
      continue;
    }
    if (auto entry = parseJournalLine(utf8ToWide(line))) entries.push_back(std::move(*entry));
  }
  if (header) return std::nullopt;
  return entries;
}

// Writes the header followed by every entry added so far, so entries recorded before the file
// existed still reach it.
bool TJournal::open(IFileStore& store, const std::wstring& path) {
  std::lock_guard lock(mutex_);
  path_ = path;
  std::string text = std::string(kJournalHeader) + "\r\n";
  for (const auto& e : entries_) text += wideToUtf8(journalLine(e)) + "\r\n";
  return file_.open(store, path, text);
}

// The line is appended under the journal's own lock before the entry is kept, so the file holds
// entries in the order of entries_.
void TJournal::add(TJournalEntry entry) {
  std::lock_guard lock(mutex_);
  file_.append(wideToUtf8(journalLine(entry)));
  entries_.push_back(std::move(entry));
}

std::vector<TJournalEntry> TJournal::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool TJournal::durable() const { return file_.current(); }

void TJournal::close() { file_.close(); }

// A missing key, a missing value or a value that is not REG_SZ gives an empty path.
std::wstring markedJournal(IRegistry& registry, const std::wstring& softId) {
  std::unique_ptr<IRegistryKey> key;
  if (registry.openKey(HKeyRoot::LocalMachine, kJournalsKey, kKeyQueryValue, key) != kErrorSuccess) return {};
  TRegValue value;
  if (key->queryValue(softId, value) != kErrorSuccess || value.type != TRegType::Sz) return {};
  return regSzText(value.data);
}

bool markJournal(IRegistry& registry, const std::wstring& softId, const std::wstring& path) {
  std::unique_ptr<IRegistryKey> key;
  return registry.createKey(HKeyRoot::LocalMachine, kJournalsKey, kKeySetValue, key) == kErrorSuccess &&
         key->setValue(softId, TRegType::Sz, regSzData(path)) == kErrorSuccess;
}

// Deleting the value is best effort; its result is not checked.
void unmarkJournal(IRegistry& registry, const std::wstring& softId) {
  std::unique_ptr<IRegistryKey> key;
  if (registry.openKey(HKeyRoot::LocalMachine, kJournalsKey, kKeySetValue | kKeyQueryValue, key) == kErrorSuccess)
    key->deleteValue(softId);
  key.reset();
  // The keys are this program's: once no product has a journal they go.
  if (deleteKeyIfEmpty(registry, HKeyRoot::LocalMachine, 0, kJournalsKey))
    deleteKeyIfEmpty(registry, HKeyRoot::LocalMachine, 0, parentKeyPath(kJournalsKey));
}

// A fresh TUndo for each call, so every count starts from zero.
TUndone undoJournal(const TJournalTools& tools, const std::vector<TJournalEntry>& entries) {
  return TUndo(tools).run(entries);
}

TCompleted completeJournal(const TJournalTools& tools, const std::vector<TJournalEntry>& entries) {
  TCompleted done;
  IFileSystem& files = tools.files;
  const auto note = [&](const std::wstring& text) {
    if (tools.note) tools.note(text);
  };
  std::vector<std::wstring> asideFolders, stopped;
  for (const auto& e : entries) {
    const auto& f = e.fields;
    switch (e.kind) {
      // The kept copy is deleted outright or, when that fails, scheduled for deletion at the next
      // restart; its size stays 0 if it cannot be read.
      case TJournalKind::FileKept: {
        if (!files.fileExists(f[1])) break;
        std::uint64_t size = 0;
        files.fileSize(f[1], size);
        if (deleteFileForced(files, f[1])) {
          ++done.keptDeleted;
          done.bytesDeleted += size;
        } else if (files.moveAfterRestart(f[1], L"")) {
          ++done.atRestart;
          note(f[0] + L" was in use: its former content goes at the next restart");
        } else {
          note(L"cannot delete " + f[1]);
        }
        break;
      }
      // The staged file is scheduled to replace f[0] at the next restart; a missing staged file is
      // noted like a failed schedule.
      case TJournalKind::FileStaged:
        if (files.fileExists(f[1]) && files.moveAfterRestart(f[1], f[0])) {
          ++done.atRestart;
          note(f[0] + L" is in use: it is replaced at the next restart");
        } else {
          note(f[0] + L" is in use and cannot be replaced at the next restart; it keeps its former content");
        }
        break;
      // Dropped files still present are scheduled for deletion at the next restart; a failure
      // passes silently.
      case TJournalKind::FileDropped:
        if (files.fileExists(f[0]) && files.moveAfterRestart(f[0], L"")) {
          ++done.atRestart;
          note(f[0] + L" is in use: it goes at the next restart");
        }
        break;
      case TJournalKind::AsideFolder: asideFolders.push_back(f[0]); break;
      case TJournalKind::ServiceStopped: stopped.push_back(f[0]); break;
      default: break;
    }
  }
  // Aside folders are handled after the loop, once the files in them were deleted or scheduled.
  for (const auto& folder : asideFolders) {
    if (!files.directoryExists(folder) || files.removeDirectory(folder)) continue;
    // What is still in it goes at the restart, and the folder after it.
    files.moveAfterRestart(folder, L"");
  }
  // As in undo, only services whose state reads as neither running nor starting are started;
  // failures are not noted.
  for (const auto& name : stopped) {
    const auto state = serviceState(tools.services, name);
    if (!state || *state == TServiceState::Running || *state == TServiceState::StartPending) continue;
    if (startService(tools.services, name)) ++done.servicesStarted;
  }
  return done;
}

// An empty path means there is no journal; neither deletion's result is checked.
void deleteJournalFile(IFileSystem& files, const std::wstring& path) {
  if (path.empty()) return;
  files.deleteFile(path);
  files.removeDirectory(stripTrailingBackslash(extractFileDir(path)));
}

}  // namespace ws
