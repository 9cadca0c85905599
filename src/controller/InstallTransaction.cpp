/*
 * Records each change an installation makes in a journal before the change happens, so that the
 * whole run can be undone or completed. begin sets the install directory and opens a journal file,
 * which is named in the registry before it is written. The journaling adapters files_, registry_
 * and shell_ live inside journaled_, and they call the before* methods; each of those adds an
 * entry the first time a path and kind are seen, using told_. placeFile and removeLeftovers move
 * existing files into a private aside folder. commit completes the journal and rollBack undoes it;
 * both finish in end, which closes the journal and removes its file and its registry mark.
 * recoverInterruptedInstallation replays a journal that a killed run left behind.
 */
#include "controller/InstallTransaction.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Folders.h"
#include "common/TextHelpers.h"
#include "system/FilesInUse.h"
#include "system/ShellFiles.h"

namespace ws {
namespace {

// Turns forward slashes into backslashes so that every key and journal entry uses one separator,
// e.g. "bin/app.exe" becomes "bin\app.exe".
std::wstring fullPath(const std::wstring& path) { return replaceAllText(path, L"/", L"\\", true); }

// Writes two lowercase hex digits per byte, high nibble first, so the output is exactly twice the
// input length; byte 0xA3 becomes "a3". This lets copyAside put raw file bytes into the text
// journal.
std::wstring hexBytes(const std::string& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The same platform, with the registry, the files and the shell given.
std::unique_ptr<TInstallerPlatform> rebound(const TInstallerPlatform& p, IRegistry& registry, IFileSystem& files,
                                            IShell& shell) {
  // Copies every field of p except registry, files and shell, which come from the arguments. A
  // field left out of this list is not carried over from p.
  return std::make_unique<TInstallerPlatform>(TInstallerPlatform{
      .registry = registry,
      .resources = p.resources,
      .folders = p.folders,
      .files = files,
      .shell = shell,
      .processes = p.processes,
      .services = p.services,
      .firewall = p.firewall,
      .boxes = p.boxes,
      .guids = p.guids,
      .urls = p.urls,
      .fileStore = p.fileStore,
      .logFiles = p.logFiles,
      .paths = p.paths,
      .packageFiles = p.packageFiles,
      .extractionMessages = p.extractionMessages,
      .clock = p.clock,
      .folderBrowser = p.folderBrowser,
      .app = p.app,
      .windows = p.windows,
      .http = p.http,
      .downloadTransport = p.downloadTransport,
      .decodeOemName = p.decodeOemName,
      .extractionThreads = p.extractionThreads,
      .nameKey = p.nameKey,
      .apiBase = p.apiBase,
      .redirectBase = p.redirectBase,
      .build = p.build,
      .arguments = p.arguments,
      .signatures = p.signatures,
      .restartManager = p.restartManager,
  });
}

// Builds the one-line rollback summary for the log; the count of changes that could not be undone
// is appended only when it is nonzero.
std::wstring undoneText(const TUndone& u, std::uint64_t ms) {
  std::wstring text = std::to_wstring(u.filesRemoved) + L" files removed (" +
                      megabytesText(static_cast<std::int64_t>(u.bytesRemoved)) + L" MB), " + std::to_wstring(u.filesRestored) +
                      L" put back (" + megabytesText(static_cast<std::int64_t>(u.bytesRestored)) + L" MB), " +
                      std::to_wstring(u.foldersRemoved) + L" folders removed, " + std::to_wstring(u.registryRestored) +
                      L" registry entries put back, " + std::to_wstring(u.servicesRemoved) + L" services removed, " +
                      std::to_wstring(u.servicesStarted) + L" started again, in " + std::to_wstring(ms) + L" ms";
  if (u.left) text += L"; " + std::to_wstring(u.left) + L" changes could not be undone";
  return text;
}

// Builds the commit summary; the restart and service parts appear only when their counts are
// nonzero.
std::wstring completedText(const TCompleted& c, std::uint64_t ms) {
  std::wstring text = std::to_wstring(c.keptDeleted) + L" replaced files deleted (" +
                      megabytesText(static_cast<std::int64_t>(c.bytesDeleted)) + L" MB)";
  if (c.atRestart) text += L", " + std::to_wstring(c.atRestart) + L" in use left for the next restart";
  if (c.servicesStarted) text += L", " + std::to_wstring(c.servicesStarted) + L" services started again";
  return text + L", in " + std::to_wstring(ms) + L" ms";
}

}  // namespace

// journaled_ takes references to files_, registry_ and shell_, which the header declares before
// it, so they are already constructed when rebound runs.
TInstallTransaction::TInstallTransaction(TInstallerPlatform& platform, TInstallLog& log)
    : p_(platform), log_(log), journaled_(rebound(platform, registry_, files_, shell_)) {}

// rollBack returns at once unless the state is Open, so after a commit, an earlier rollBack, or a
// begin that was never called, this does nothing.
TInstallTransaction::~TInstallTransaction() {
  try {
    rollBack(L"the installation ended before it was complete");
  } catch (...) {
    // Nothing may leave a destructor; the journal stays for the next run.
  }
}

// Hands the journal replay the raw platform objects rather than the journaling adapters, so
// undoing or completing does not report to the journal again; notes go to the log with an
// "install: " prefix.
TJournalTools TInstallTransaction::tools() {
  return {p_.files, p_.registry, p_.services, [this](const std::wstring& note) { log_.line(L"install: " + note); }};
}

void TInstallTransaction::begin(const std::wstring& softId, const std::wstring& dir,
                                const std::set<std::wstring>& ownFiles) {
  // State becomes Open before forceDirectories, so any folder the adapter files_ makes for dir_ is
  // already reported to this journal.
  softId_ = softId;
  dir_ = stripTrailingBackslash(fullPath(dir));
  // Stored upper case so that placeFile can look up own files regardless of letter case.
  for (const auto& f : ownFiles) ownFiles_.insert(upperCase(fullPath(f)));
  state_ = TState::Open;
  // The Owner entry holds the process id and module file name; recoverInterruptedInstallation
  // compares both with running processes to tell whether the writer still runs.
  journal_.add({TJournalKind::Owner,
                {std::to_wstring(p_.processes.currentProcessId()), extractFileName(p_.folders.moduleFileName())}});
  openJournalFile();
  files_.forceDirectories(dir_);
}

// Named in the registry before it is written, so that a run killed at any
// point leaves nothing the next one does not find.
void TInstallTransaction::openJournalFile() {
  // When either the folder or the registry mark fails, the journal stays in memory only: a failure
  // in this run can still be undone, but a killed run cannot.
  const std::wstring folder = privateTempFolder(p_.files, p_.folders);
  const std::wstring path = folder + L"\\" + kJournalFileName;
  if (folder.empty() || !markJournal(p_.registry, softId_, path)) {
    // The folder was made but could not be marked, so it is removed rather than left without a
    // mark pointing to it.
    if (!folder.empty()) p_.files.removeDirectory(folder);
    log_.line(L"install: no journal on disk; a failure is still undone, a killed run is not");
    return;
  }
  if (!journal_.open(p_.fileStore, path)) {
    // The mark is withdrawn and the file deleted so that the next run does not find a mark naming
    // a journal that was never written.
    unmarkJournal(p_.registry, softId_);
    deleteJournalFile(p_.files, path);
    log_.line(L"install: the journal " + path + L" cannot be written; a failure is still undone, a killed run is not");
    return;
  }
  log_.line(L"install: journal " + path);
}

// set::insert reports true only for a key that is new; the upper-case key makes paths that differ
// only in case count as one.
bool TInstallTransaction::firstTime(const std::wstring& what) { return told_.insert(upperCase(what)).second; }

// Makes the aside folder on first use and reuses it afterwards; once every attempt has failed,
// asideRefused_ stops later files from trying again.
bool TInstallTransaction::makeAsideFolder() {
  if (!aside_.empty()) return true;
  if (asideRefused_) return false;
  std::uint32_t attributes = 0;
  for (int attempt = 0; attempt < kPrivateFolderAttempts; ++attempt) {
    // Attempt 0 gives "~setup-rollback", attempt 1 gives "~setup-rollback-2", attempt 2 gives
    // "~setup-rollback-3"; a name that already exists is skipped.
    const std::wstring path =
        dir_ + L"\\" + kAsideFolderName + (attempt ? L"-" + std::to_wstring(attempt + 1) : std::wstring());
    if (p_.files.readAttributes(path, attributes)) continue;
    // In the journal first: a run killed right after making it leaves nothing behind.
    journal_.add({TJournalKind::AsideFolder, {path}});
    if (!p_.files.createPrivateDirectory(path)) continue;
    aside_ = path;
    return true;
  }
  asideRefused_ = true;
  log_.line(L"install: no folder to keep replaced files in can be made in " + dir_);
  return false;
}

// One counter serves both kept and staged files, so names "1", "2", "3" … never collide inside the
// aside folder.
std::wstring TInstallTransaction::nextAsideName() { return std::to_wstring(++asideCount_); }

std::wstring TInstallTransaction::asideFolder() const {
  // Taken under the lock because extraction threads ask for it while other threads may still be
  // creating it.
  std::lock_guard lock(mutex_);
  return aside_;
}

bool TInstallTransaction::keepAside(const std::wstring& full) {
  if (!makeAsideFolder()) return false;
  const std::wstring kept = aside_ + L"\\" + nextAsideName();
  // The entry comes before the move, so a run killed just after the move can still move the file
  // back. Returns false when the move fails, for example while the file is in use.
  journal_.add({TJournalKind::FileKept, {full, kept}});
  return p_.files.moveFile(full, kept);
}

void TInstallTransaction::copyAside(const std::wstring& full) {
  std::string bytes;
  // Reads at most kCopiedFileLimit bytes; when reading fails, nothing is journaled and only the
  // log says that a rollback cannot restore the file.
  if (p_.files.readFile(full, bytes, kCopiedFileLimit)) {
    journal_.add({TJournalKind::FileCopied, {full, hexBytes(bytes)}});
    return;
  }
  log_.line(L"install: " + full + L" cannot be kept; a rollback cannot put it back");
}

// A missing file gets FileMade, so a rollback deletes it. A directory, or a read-only file that is
// not the product's own, gets no entry. Any other file is moved aside. If that move fails while an
// aside folder exists, the new content is staged instead; if no aside folder exists, the default
// place means writing in place.
TFilePlace TInstallTransaction::placeFile(const std::wstring& relative) {
  const std::wstring full = dir_ + L"\\" + fullPath(relative);
  std::lock_guard lock(mutex_);
  // After commit or rollback, the caller writes in place and nothing is journaled.
  if (!active()) return {};
  const std::wstring key = upperCase(full);
  // A name met twice goes where it went the first time.
  if (const auto it = placed_.find(key); it != placed_.end()) return it->second;
  TFilePlace place;
  // Marking the key in told_ keeps the adapter's later beforeFileChange on the same full path from
  // adding a second entry.
  told_.insert(key);
  std::uint32_t attributes = 0;
  if (!p_.files.readAttributes(full, attributes)) {
    journal_.add({TJournalKind::FileMade, {full}});
  } else if (!(attributes & kFileAttributeDirectory) &&
             (!(attributes & kFileAttributeReadOnly) || ownFiles_.count(upperCase(fullPath(relative)))) &&
             !keepAside(full) && !aside_.empty()) {
    // The package writes into the aside folder under the staged name; the FileStaged entry pairs
    // the real path with that staged path.
    place.staged = true;
    place.stagedName = nextAsideName();
    journal_.add({TJournalKind::FileStaged, {full, aside_ + L"\\" + place.stagedName}});
    log_.line(L"install: " + full + L" is in use; its new content waits for the next restart");
  }
  // Cached, so a second request for the same name returns this same decision.
  placed_[key] = place;
  return place;
}

// Skips files that are gone or were already handled in this run. Each file moved aside counts
// toward the result; one that cannot move gets FileDropped instead. A folder is removed only when
// it can be listed and holds nothing but "." and "..". Because folders arrive deepest first, a
// parent emptied earlier in this loop goes in the same pass.
int TInstallTransaction::removeLeftovers(const std::vector<std::wstring>& files,
                                         const std::vector<std::wstring>& folders) {
  int removed = 0;
  std::lock_guard lock(mutex_);
  for (const auto& relative : files) {
    const std::wstring full = dir_ + L"\\" + fullPath(relative);
    if (!p_.files.fileExists(full) || !firstTime(full)) continue;
    if (keepAside(full)) {
      ++removed;
      continue;
    }
    journal_.add({TJournalKind::FileDropped, {full}});
    log_.line(L"install: " + full + L" is in use; it goes at the next restart");
  }
  for (const auto& relative : folders) {
    const std::wstring full = dir_ + L"\\" + fullPath(relative);
    std::vector<TDirEntry> entries;
    if (!p_.files.listDirectory(full + L"\\*", entries) ||
        std::any_of(entries.begin(), entries.end(), [](const TDirEntry& e) { return e.name != L"." && e.name != L".."; }))
      continue;
    journal_.add({TJournalKind::FolderRemoved, {full}});
    p_.files.removeDirectory(full);
  }
  return removed;
}

void TInstallTransaction::serviceStopped(const std::wstring& name) {
  std::lock_guard lock(mutex_);
  if (active()) journal_.add({TJournalKind::ServiceStopped, {name}});
}

void TInstallTransaction::serviceMayBeMade(const std::wstring& name) {
  std::lock_guard lock(mutex_);
  if (!active() || serviceExists(p_.services, name)) return;
  journal_.add({TJournalKind::ServiceMade, {name}});
}

// Once per path: a missing file is journaled as made and a directory is ignored. An existing file
// below the install directory is moved aside, and otherwise its bytes are copied into the journal.
void TInstallTransaction::beforeFileChange(const std::wstring& path) {
  const std::wstring full = fullPath(path);
  std::lock_guard lock(mutex_);
  if (!active() || !firstTime(full)) return;
  std::uint32_t attributes = 0;
  if (!p_.files.readAttributes(full, attributes)) {
    journal_.add({TJournalKind::FileMade, {full}});
    return;
  }
  if (attributes & kFileAttributeDirectory) return;
  // On the install volume it is moved aside; elsewhere (a link on the
  // desktop), or when it is in use, its bytes go into the journal.
  if (liesBelow(dir_, full) && keepAside(full)) return;
  copyAside(full);
}

void TInstallTransaction::beforeAttributes(const std::wstring& path) {
  const std::wstring full = fullPath(path);
  std::lock_guard lock(mutex_);
  std::uint32_t attributes = 0;
  // The "attributes:" prefix keeps this apart from the file-content key, so a path can have both
  // its content and its attributes recorded once each; a path whose attributes cannot be read gets
  // no entry.
  if (!active() || !firstTime(L"attributes:" + full) || !p_.files.readAttributes(full, attributes)) return;
  journal_.add({TJournalKind::Attributes, {full, std::to_wstring(attributes)}});
}

void TInstallTransaction::beforeFolderMade(const std::wstring& path) {
  const std::wstring full = stripTrailingBackslash(fullPath(path));
  std::lock_guard lock(mutex_);
  // The "folder:" prefix separates folder keys from file keys; only the first report of a folder
  // is journaled.
  if (active() && firstTime(L"folder:" + full)) journal_.add({TJournalKind::FolderMade, {full}});
}

void TInstallTransaction::beforeFolderRemoved(const std::wstring& path) {
  std::lock_guard lock(mutex_);
  // Journaled on every call, with no firstTime check.
  if (active()) journal_.add({TJournalKind::FolderRemoved, {stripTrailingBackslash(fullPath(path))}});
}

void TInstallTransaction::beforeMove(const std::wstring& from, const std::wstring& to) {
  // The destination's former state is recorded first, then the move itself. beforeFileChange takes
  // the lock on its own, so it runs before this lock is taken.
  beforeFileChange(to);
  std::lock_guard lock(mutex_);
  if (active()) journal_.add({TJournalKind::FileMoved, {fullPath(from), fullPath(to)}});
}

void TInstallTransaction::beforeKeyMade(HKeyRoot root, std::uint32_t view, const std::wstring& path) {
  std::lock_guard lock(mutex_);
  // The key joins root name, view and path, so the same path in another view or root counts as a
  // different key.
  if (active() && firstTime(L"key:" + rootName(root) + std::to_wstring(view) + L"\\" + path))
    journal_.add({TJournalKind::KeyMade, {rootName(root), std::to_wstring(view), path}});
}

void TInstallTransaction::beforeValueChange(HKeyRoot root, std::uint32_t view, const std::wstring& path,
                                            const std::wstring& name, const std::optional<TRegValue>& before) {
  std::lock_guard lock(mutex_);
  // A tab separates the value name from the key path in the key, so each value is recorded with
  // only its first prior state.
  if (!active() || !firstTime(L"value:" + rootName(root) + std::to_wstring(view) + L"\\" + path + L"\t" + name))
    return;
  journal_.add({TJournalKind::Value, {rootName(root), std::to_wstring(view), path, name, valueText(before)}});
}

// Returns false if nothing is open. Otherwise returns true when some files remain for the next
// restart.
bool TInstallTransaction::commit() {
  std::lock_guard lock(mutex_);
  if (!active()) return false;
  const std::uint64_t start = p_.clock.tickMs();
  // The Commit entry is written before completing, so a run killed after this point is completed
  // rather than undone by recoverInterruptedInstallation.
  journal_.add({TJournalKind::Commit, {}});
  const TCompleted done = completeJournal(tools(), journal_.entries());
  end();
  log_.line(L"install: complete: " + completedText(done, p_.clock.tickMs() - start));
  return done.atRestart > 0;
}

// Does nothing unless the state is Open. The log gets the reason first and then a summary with the
// elapsed time.
void TInstallTransaction::rollBack(const std::wstring& why) {
  std::lock_guard lock(mutex_);
  if (!active()) return;
  log_.line(L"install: rolling back: " + why);
  const std::uint64_t start = p_.clock.tickMs();
  const TUndone done = undoJournal(tools(), journal_.entries());
  end();
  log_.line(L"install: rolled back: " + undoneText(done, p_.clock.tickMs() - start));
}

void TInstallTransaction::end() {
  // Closed comes first, so every later commit, rollBack or destructor call returns early. Without
  // a journal file on disk there is no mark or file to remove.
  state_ = TState::Closed;
  journal_.close();
  if (journal_.path().empty()) return;
  unmarkJournal(p_.registry, softId_);
  deleteJournalFile(p_.files, journal_.path());
}

// Works only when the registry names a journal for softId. The journal is undone, or completed
// when it holds a Commit entry, and then its mark and file are removed.
void recoverInterruptedInstallation(TInstallerPlatform& platform, const std::wstring& softId, TInstallLog& log) {
  const std::wstring path = markedJournal(platform.registry, softId);
  if (path.empty()) return;
  log.line(L"start: an installation of " + softId + L" did not end; its journal is " + path);
  std::string text;
  // A journal that cannot be read or parsed is dropped along with its mark; nothing is undone.
  const auto entries = platform.files.readFile(path, text, kJournalMaxBytes) ? parseJournal(text) : std::nullopt;
  if (!entries) {
    log.line(L"start: the journal cannot be read; nothing to undo");
    unmarkJournal(platform.registry, softId);
    deleteJournalFile(platform.files, path);
    return;
  }
  for (const auto& e : *entries) {
    if (e.kind != TJournalKind::Owner) continue;
    // Both the pid and the exe name must match, so an unrelated process that reuses the pid is not
    // mistaken for the writer. A field that is not a number parses as 0.
    const auto pid = static_cast<std::uint32_t>(std::wcstoul(e.fields[0].c_str(), nullptr, 10));
    for (const auto& running : platform.processes.processes())
      if (running.pid == pid && sameTextIgnoringCase(running.exeName, e.fields[1])) {
        log.line(L"start: the run that writes it (process " + e.fields[0] + L") is still under way; left to it");
        return;
      }
  }
  const TJournalTools tools{platform.files, platform.registry, platform.services,
                            [&log](const std::wstring& note) { log.line(L"start: " + note); }};
  const std::uint64_t start = platform.clock.tickMs();
  const bool committed = std::any_of(entries->begin(), entries->end(),
                                     [](const TJournalEntry& e) { return e.kind == TJournalKind::Commit; });
  if (committed) {
    log.line(L"start: completing it: " + completedText(completeJournal(tools, *entries), platform.clock.tickMs() - start));
  } else {
    log.line(L"start: rolling it back");
    log.line(L"start: rolled back: " + undoneText(undoJournal(tools, *entries), platform.clock.tickMs() - start));
  }
  // Removed only after the undo or completion has run, so a run killed during recovery finds the
  // journal again.
  unmarkJournal(platform.registry, softId);
  deleteJournalFile(platform.files, path);
}

}  // namespace ws
