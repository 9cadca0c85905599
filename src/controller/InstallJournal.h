#pragma once
// The journal of an installation: every change is written down before it is
// made, so that an installation that fails, is cancelled or is killed half
// way can be undone to the last byte, and one that completes can remove what
// it kept aside. It lives in a folder only administrators can open, named in
// HKEY_LOCAL_MACHINE for the next run of the same product.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Registry.h"
#include "controller/GrowingFile.h"
#include "system/FileSystem.h"
#include "system/Services.h"
#include "webapi/HttpDownload.h"

namespace ws {

// Under this key of HKEY_LOCAL_MACHINE, one value per product: the journal
// file of its installation under way.
inline constexpr wchar_t kJournalsKey[] = L"SOFTWARE\\WebSetup\\Journals";
inline constexpr wchar_t kJournalFileName[] = L"journal.txt";
inline constexpr std::size_t kJournalMaxBytes = 256u << 20;

enum class TJournalKind {
  Owner,          // pid, program file name: the run that writes the journal
  AsideFolder,    // folder: where replaced files are kept (made by the run)
  FolderMade,     // folder
  FileMade,       // file
  FileKept,       // file, kept: moved aside before it is replaced or removed
  FileStaged,     // file, staged: its new content, waiting for the next restart (the file is in use)
  FileCopied,     // file, bytes (hex): the former content of a file outside the install volume
  FileDropped,    // file: in use and no longer the product's; deleted at the next restart
  FileMoved,      // from, to
  Attributes,     // path, attributes before they changed
  FolderRemoved,  // folder: an empty folder the upgrade removed
  KeyMade,        // root, view, path
  Value,          // root, view, path, name, "-" (there was none) or "<type>:<hex>"
  ServiceMade,    // name: a service the installation may create
  ServiceStopped, // name: a running service stopped before the files were replaced
  Commit,         // the installation is complete: what follows removes what was kept aside
};

struct TJournalEntry {
  TJournalKind kind;
  std::vector<std::wstring> fields;
};

// One line of text per entry, and back; nothing for a line that is not one.
std::wstring journalLine(const TJournalEntry& entry);
std::optional<TJournalEntry> parseJournalLine(const std::wstring& line);
// The entries of a journal file's text; nothing when it is not a journal.
std::optional<std::vector<TJournalEntry>> parseJournal(const std::string& utf8);

// A registry value as the journal holds it: "-" for none, else "<type>:<hex>".
std::wstring valueText(const std::optional<TRegValue>& value);
std::optional<TRegValue> valueFromText(const std::wstring& text, bool& valid);

// The entries, in order, in memory and (when it could be made) in the file.
// Safe to call from several threads at once.
class TJournal {
public:
  // Creates the file and writes the header; false when it cannot be written
  // (the entries are then kept in memory only: a failure in this run is still
  // undone, a killed run is not).
  bool open(IFileStore& store, const std::wstring& path);
  void add(TJournalEntry entry);
  std::vector<TJournalEntry> entries() const;
  const std::wstring& path() const { return path_; }
  bool durable() const;
  // Closes the file, so that it can be deleted.
  void close();

private:
  mutable std::mutex mutex_;
  TGrowingFile file_;
  std::wstring path_;
  std::vector<TJournalEntry> entries_;
};

// The journal file of softId's installation under way, or empty.
std::wstring markedJournal(IRegistry& registry, const std::wstring& softId);
// Names the journal file for the next run, before the file is written.
bool markJournal(IRegistry& registry, const std::wstring& softId, const std::wstring& path);
// Forgets it: the value, then its keys when they hold nothing else.
void unmarkJournal(IRegistry& registry, const std::wstring& softId);

struct TJournalTools {
  IFileSystem& files;
  IRegistry& registry;
  IServiceControl& services;
  std::function<void(const std::wstring&)> note;
};

struct TUndone {
  int filesRemoved = 0;
  std::uint64_t bytesRemoved = 0;
  int filesRestored = 0;
  int foldersRemoved = 0;
  int registryRestored = 0;  // values put back and keys removed
  int servicesRemoved = 0;
  int servicesStarted = 0;
  int left = 0;              // what could not be put back as it was
  std::uint64_t bytesRestored = 0;
};
// Undoes what the journal names, the latest change first (folders once what
// they held is gone, stopped services at the end).
TUndone undoJournal(const TJournalTools& tools, const std::vector<TJournalEntry>& entries);

struct TCompleted {
  int keptDeleted = 0;
  int atRestart = 0;  // files (and the folder holding them) left for the next restart
  int servicesStarted = 0;
  std::uint64_t bytesDeleted = 0;
};
// Completes an installation: the files kept aside are deleted (or, when in
// use, at the next restart), the new content of files in use takes their
// place at the next restart, services it stopped run again.
TCompleted completeJournal(const TJournalTools& tools, const std::vector<TJournalEntry>& entries);

// Deletes the journal file and its folder.
void deleteJournalFile(IFileSystem& files, const std::wstring& path);

}  // namespace ws
