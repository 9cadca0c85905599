#include "system/ShellFiles.h"

#include <random>

#include "common/AnsiCodePage.h"
#include "common/AppError.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

std::wstring withoutExtension(const std::wstring& fileName) {
  const auto dot = fileName.rfind(L'.');
  return dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
}

// The pattern with its first "%s" replaced by first and the second by second.
std::wstring formatTwo(std::wstring pattern, const std::wstring& first, const std::wstring& second) {
  const auto a = pattern.find(L"%s");
  pattern.replace(a, 2, first);
  pattern.replace(pattern.find(L"%s", a + first.size()), 2, second);
  return pattern;
}

[[noreturn]] void raiseIoError(long code) { throw EAppError(formatMessage(kMsgIoError, code)); }

bool deleteEntriesBelow(IFileSystem& files, const std::wstring& dir);

// Deletes one entry by its full path. A link goes by itself, and its target
// keeps even its attributes. For a folder, true means it could be listed.
bool deleteEntry(IFileSystem& files, const std::wstring& full, const TDirEntry& entry) {
  if (entry.isLink || !entry.isDirectory) return isGone(files.remove(full, entry.isDirectory));
  const bool listed = deleteEntriesBelow(files, full);
  files.remove(full, true);
  return listed;
}

// Deletes what lies in dir (a verbatim path) through the folder held open:
// no current directory, no length limit, and an entry that resists does not
// stop the others. A folder that is a link by the time it is opened (another
// program may have swapped it since it was listed) is unlinked, never
// entered. False when dir cannot be listed.
bool deleteEntriesBelow(IFileSystem& files, const std::wstring& dir) {
  TRemoval why = TRemoval::Failed;
  const auto folder = files.openFolder(dir, why);
  if (!folder) return why == TRemoval::LinkKept && isGone(files.remove(dir, true));
  std::vector<TDirEntry> entries;
  if (!folder->list(entries)) return false;
  for (const auto& entry : entries) deleteEntry(files, dir + L"\\" + entry.name, entry);
  return true;
}

std::wstring verbatimFolder(IFileSystem& files, const std::wstring& path) {
  std::wstring full = files.verbatimPath(path);
  while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/') && full[full.size() - 2] != L':')
    full.pop_back();
  return full;
}

std::minstd_rand& scriptNumbers() {
  static std::minstd_rand generator{std::random_device{}()};
  return generator;
}

}  // namespace

std::wstring getTempDir(IFileSystem& files) { return files.tempPath(); }

std::wstring shortcutName(const std::wstring& target, const std::wstring& name) {
  return name.empty() ? withoutExtension(extractFileName(target)) : name;
}

// Without the shell folder there is no place for the link: the path would
// fall back to the root of the current drive.
std::wstring desktopShortcutPath(IShell& shell, const std::wstring& target, const std::wstring& name) {
  const std::wstring desktop = shell.folderPath(kCsidlDesktop);
  if (desktop.empty()) return {};
  return desktop + L"/" + shortcutName(target, name) + L".lnk";
}

std::wstring programsShortcutPath(IShell& shell, const std::wstring& target, const std::wstring& folder,
                                  const std::wstring& name) {
  const std::wstring programs = shell.folderPath(kCsidlPrograms);
  if (programs.empty()) return {};
  return programs + L"\\" + folder + L"\\" + shortcutName(target, name) + L".lnk";
}

bool createDesktopShortcut(IShell& shell, IFileSystem& files, const std::wstring& target,
                           const std::wstring& arguments, const std::wstring& name, std::wstring* linkPath) {
  if (!files.fileExists(target)) return false;
  TShellLink link;
  link.target = target;
  link.arguments = arguments;
  link.workingDirectory = extractFileDir(target);
  const std::wstring icon = link.workingDirectory + kDefaultIconFile;
  if (files.fileExists(icon)) link.iconPath = icon;
  const std::wstring path = desktopShortcutPath(shell, target, name);
  if (path.empty() || !shell.saveLink(link, path)) return false;
  if (linkPath) *linkPath = path;
  return true;
}

bool deleteDesktopShortcut(IShell& shell, IFileSystem& files, const std::wstring& target, const std::wstring& name) {
  const std::wstring path = desktopShortcutPath(shell, target, name);
  if (!path.empty()) deleteFileForced(files, path);
  return true;
}

bool createProgramsShortcut(IShell& shell, IFileSystem& files, const std::wstring& target, const std::wstring& folder,
                            const std::wstring& name) {
  if (!files.fileExists(target)) return false;
  TShellLink link;
  link.target = target;
  link.workingDirectory = extractFileDir(target);
  const std::wstring path = programsShortcutPath(shell, target, folder, name);
  if (path.empty()) return false;
  files.forceDirectories(stripTrailingBackslash(extractFileDir(path)));
  return shell.saveLink(link, path);
}

bool deleteProgramsShortcut(IShell& shell, IFileSystem& files, const std::wstring& target, const std::wstring& folder,
                            const std::wstring& name) {
  const std::wstring path = programsShortcutPath(shell, target, folder, name);
  if (!path.empty()) deleteFileForced(files, path);
  return true;
}

bool copyFileOverwrite(IFileSystem& files, const std::wstring& source, const std::wstring& destination) {
  return files.copyFile(source, destination, false);
}

bool deleteFileForced(IFileSystem& files, const std::wstring& path) { return files.deleteFile(path); }

bool writeResourceToFile(IResources& resources, IFileSystem& files, const std::wstring& resourceName,
                         const std::wstring& resourceType, const std::wstring& path) {
  files.deleteFile(path);
  const auto data = loadResourceData(resources, resourceName, resourceType);
  if (const long rc = files.writeNewFile(path, data)) {
    // A disk that fills up half way leaves a package that looks whole to a
    // later check; nothing of a failed write may stay.
    files.deleteFile(path);
    throw EAppError(formatTwo(kMsgCannotCreateFile, path, files.errorText(rc)));
  }
  return files.fileExists(path);
}

bool deleteFolderTree(IFileSystem& files, const std::wstring& path) {
  if (!files.directoryExists(path)) return false;
  const std::wstring root = verbatimFolder(files, path);
  const bool listed = deleteEntriesBelow(files, root);
  files.removeDirectory(root);
  return listed;
}

bool deleteFolderContents(IFileSystem& files, const std::wstring& path, bool withSubfolders, std::wstring* note) {
  const std::wstring root = verbatimFolder(files, path);
  TRemoval why = TRemoval::Failed;
  const auto folder = files.openFolder(root, why);
  if (!folder) {
    // A folder that is a link is unlinked, never entered.
    if (why == TRemoval::LinkKept) why = files.remove(root, true);
    if (note && why != TRemoval::Missing) *note = describe(why);
    return why == TRemoval::Missing || isGone(why);
  }
  std::vector<TDirEntry> entries;
  if (!folder->list(entries)) return true;
  bool allDeleted = true;
  for (const auto& entry : entries) {
    if (entry.name.empty() || entry.name.front() == L'.') continue;
    const bool deleted = entry.isDirectory && !withSubfolders ? false : deleteEntry(files, root + L"\\" + entry.name, entry);
    if (!deleted) allDeleted = false;
  }
  return allDeleted;
}

std::vector<TDirEntry> ownFolderEntries(IFileSystem& files, const std::wstring& path) {
  const std::wstring root = verbatimFolder(files, path);
  TRemoval why = TRemoval::Failed;
  const auto folder = files.openFolder(root, why);
  std::vector<TDirEntry> entries;
  if (!folder || !folder->list(entries)) return {};
  std::erase_if(entries, [&](const TDirEntry& e) {
    if (e.isLink) return true;
    if (!e.isDirectory) return false;
    TRemoval inner = TRemoval::Failed;
    // Where the system does not mark a link (a Unix one under Wine), the
    // folder's final path still tells that it lies elsewhere.
    return !files.openFolder(root + L"\\" + e.name, inner) && (inner == TRemoval::LinkKept || inner == TRemoval::Elsewhere);
  });
  return entries;
}

std::vector<std::wstring> deleteScriptLines(const std::wstring& file, const std::wstring& script) {
  // In a script "%" starts a variable even between quotes; doubled it is one "%".
  const std::wstring f = replaceAllText(file, L"%", L"%%", true);
  const std::wstring s = replaceAllText(script, L"%", L"%%", true);
  return {
      L":try",
      L"dir c:\\ & timeout /t 1 & dir d:\\",
      L"attrib -s -h -r \"" + f + L"\"",
      L"del \"" + f + L"\"",
      L"if exist \"" + f + L"\" goto try",
      L"del \"" + s + L"\"",
  };
}

std::wstring privateTempFolder(IFileSystem& files, ISystemFolders& folders) {
  const std::wstring windows = folders.specialFolder(kCsidlWindows);
  if (windows.empty()) return {};
  const std::wstring parent = stripTrailingBackslash(windows) + L"\\" + kWindowsTempName;
  for (int attempt = 0; attempt < kPrivateFolderAttempts; ++attempt) {
    const std::wstring folder =
        parent + L"\\ws" + std::to_wstring(std::uniform_int_distribution<unsigned>()(scriptNumbers()));
    if (files.createPrivateDirectory(folder)) return folder;
  }
  return {};
}

void scheduleFileDeletion(IFileSystem& files, IProcesses& processes, ISystemFolders& folders,
                          const std::wstring& path) {
  if (!files.fileExists(path)) return;
  const std::wstring folder = privateTempFolder(files, folders);
  if (folder.empty()) raiseIoError(kErrorAccessDeniedCode);
  const auto number = std::uniform_int_distribution<int>(0, 4999)(scriptNumbers());
  const std::wstring script = folder + L"\\" + std::to_wstring(number) + L".bat";
  std::wstring text;
  for (const auto& line : deleteScriptLines(path, script)) text += line + L"\r\n";
  const std::string bytes = wideToAnsi(text);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (const long rc = files.writeNewFile(script, {data, bytes.size()})) raiseIoError(rc);
  const auto started = static_cast<TProcessHandle>(
      launchWithOwnToken(processes, scriptCommandLine(getSystemDir(folders), script), false, L"", false));
  if (started != 0) processes.closeHandle(started);
}

void scheduleSelfDelete(IFileSystem& files, IProcesses& processes, ISystemFolders& folders) {
  scheduleFileDeletion(files, processes, folders, folders.moduleFileName());
}

bool getFreeSpaceMB(IFileSystem& files, const std::wstring& drive, std::uint64_t& megabytes) {
  megabytes = 0;
  std::uint64_t bytes = 0;
  if (!files.freeBytesForCaller(drive, bytes)) return false;
  megabytes = static_cast<std::uint64_t>(static_cast<double>(bytes) / 1024.0 / 1024.0);
  return true;
}

bool askYesNo(IMessageBoxes& boxes, std::uintptr_t owner, const std::wstring& caption, const std::wstring& text) {
  return boxes.show(owner, text, caption, kMbYesNo | kMbIconQuestion) == kIdYes;
}

}  // namespace ws
