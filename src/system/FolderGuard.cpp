#include "system/FolderGuard.h"

#include <algorithm>
#include <optional>

#include "common/TextHelpers.h"

namespace ws {
namespace {

// A 32-bit program on 64-bit Windows is only told the "(x86)" Program Files
// folders; the 64-bit ones are the same names without the suffix.
constexpr wchar_t kX86Suffix[] = L" (x86)";
constexpr wchar_t kDownloadsName[] = L"Downloads";
constexpr wchar_t kLocalLowName[] = L"LocalLow";

constexpr int kProgramFilesFolders[] = {kCsidlProgramFiles, kCsidlProgramFilesX86, kCsidlProgramFilesCommon,
                                        kCsidlProgramFilesCommonX86};

constexpr int kShellFolders[] = {
    kCsidlCommonAppData,    kCsidlProfile,         kCsidlDesktopDirectory, kCsidlCommonDesktopDirectory,
    kCsidlPersonal,         kCsidlCommonDocuments, kCsidlMyPictures,       kCsidlCommonPictures,
    kCsidlMyMusic,          kCsidlCommonMusic,     kCsidlMyVideo,          kCsidlCommonVideo,
    kCsidlAppData,          kCsidlLocalAppData,    kCsidlStartMenu,        kCsidlCommonStartMenu,
    kCsidlPrograms,         kCsidlCommonPrograms,  kCsidlStartup,          kCsidlCommonStartup,
};

// Device-path prefixes that address the same folder as the plain path.
constexpr const wchar_t* kDevicePrefixes[] = {L"\\\\?\\", L"\\\\.\\", L"\\??\\"};
constexpr wchar_t kUncDevice[] = L"UNC\\";

bool startsWithText(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && sameTextIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool isBareDrive(const std::wstring& path) { return path.size() == 2 && isDriveLetter(path[0]) && path[1] == L':'; }

bool isUnc(const std::wstring& path) {
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
}

// "C:\..." or "\\server\...": a path that does not depend on a current directory.
bool isFullyQualified(const std::wstring& path) {
  return (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') || isUnc(path);
}

// Backslashes only, and "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share".
std::wstring plainSpelling(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  for (const wchar_t* prefix : kDevicePrefixes) {
    if (!startsWithText(path, prefix)) continue;
    const std::wstring rest = path.substr(std::wstring(prefix).size());
    return startsWithText(rest, kUncDevice) ? L"\\\\" + rest.substr(std::size(kUncDevice) - 1) : rest;
  }
  return path;
}

// Names upper-cased, so that comparing them ignores letter case.
TPathNames splitPath(const std::wstring& fullPath) { return splitFullPath(upperCase(fullPath)); }

// Every full spelling of the path the platform leads to: its long form and,
// when links lead elsewhere, where they lead. None when the path is relative
// or cannot be made full.
std::vector<TPathNames> fullForms(const std::wstring& path, IPathResolver& paths) {
  const std::wstring given = plainSpelling(path);
  if (!isFullyQualified(given)) return {};
  const std::wstring full = plainSpelling(paths.fullPath(given));
  if (!isFullyQualified(full)) return {};
  const std::wstring longForm = paths.longPath(full);
  std::vector<TPathNames> forms{splitPath(longForm)};
  const std::wstring finalForm = plainSpelling(paths.finalPath(longForm));
  if (isFullyQualified(finalForm) && splitPath(finalForm) != forms.front()) forms.push_back(splitPath(finalForm));
  return forms;
}

// How many names deeper inner lies than outer; none when it is not inside outer or outer itself.
std::optional<std::size_t> depthBelow(const TPathNames& inner, const TPathNames& outer) {
  if (inner.root != outer.root || inner.names.size() < outer.names.size()) return std::nullopt;
  if (!std::equal(outer.names.begin(), outer.names.end(), inner.names.begin())) return std::nullopt;
  return inner.names.size() - outer.names.size();
}

TFolderCheck relation(const TPathNames& folder, const TPathNames& guarded, TProtectedKind kind) {
  if (const auto depth = depthBelow(folder, guarded)) {
    if (kind == TProtectedKind::Windows) return TFolderCheck::WindowsFolder;
    if (*depth == 0) return TFolderCheck::ProtectedFolder;
    if (*depth == 1 && kind == TProtectedKind::Users) return TFolderCheck::ProfileFolder;
    return TFolderCheck::Allowed;
  }
  return depthBelow(guarded, folder) ? TFolderCheck::ParentOfProtected : TFolderCheck::Allowed;
}

// The folder that holds path; empty when that would be a drive root.
std::wstring parentFolder(const std::wstring& path) {
  const std::wstring p = stripTrailingBackslash(path);
  const auto at = p.rfind(L'\\');
  if (at == std::wstring::npos || isBareDrive(p.substr(0, at))) return {};
  return p.substr(0, at);
}

std::wstring childFolder(const std::wstring& folder, const std::wstring& name) {
  return folder.empty() ? std::wstring() : stripTrailingBackslash(folder) + L"\\" + name;
}

class TProtectedList {
public:
  void add(const std::wstring& path, TProtectedKind kind = TProtectedKind::Folder) {
    const std::wstring p = stripTrailingBackslash(path);
    const auto same = [&p](const TProtectedFolder& f) { return sameTextIgnoringCase(f.path, p); };
    if (!p.empty() && std::none_of(folders_.begin(), folders_.end(), same)) folders_.push_back({p, kind});
  }
  TProtectedFolders take() { return std::move(folders_); }

private:
  TProtectedFolders folders_;
};

}  // namespace

TProtectedFolders gatherProtectedFolders(ISystemFolders& folders, IFileSystem& files) {
  TProtectedList list;
  list.add(folders.specialFolder(kCsidlWindows), TProtectedKind::Windows);
  for (const int csidl : kProgramFilesFolders) {
    const std::wstring path = folders.specialFolder(csidl);
    list.add(path);
    list.add(replaceAllText(path, kX86Suffix, L"", false));
  }
  for (const int csidl : kShellFolders) list.add(folders.specialFolder(csidl));
  list.add(files.tempPath());
  const std::wstring profile = folders.specialFolder(kCsidlProfile);
  list.add(childFolder(profile, kDownloadsName));
  list.add(childFolder(parentFolder(folders.specialFolder(kCsidlLocalAppData)), kLocalLowName));
  list.add(parentFolder(folders.specialFolder(kCsidlCommonDocuments)));  // Public
  list.add(parentFolder(profile), TProtectedKind::Users);
  return list.take();
}

TFolderVerdict checkFolderToEmpty(const std::wstring& folder, const TProtectedFolders& protectedFolders,
                                  IPathResolver& paths) {
  const auto verdict = [&folder](TFolderCheck check, const std::wstring& guarded = {}) {
    return TFolderVerdict{check, folder, guarded};
  };
  if (folder.empty()) return verdict(TFolderCheck::EmptyPath);
  if (isBareDrive(plainSpelling(folder))) return verdict(TFolderCheck::DriveRoot);
  const auto forms = fullForms(folder, paths);
  if (forms.empty()) return verdict(TFolderCheck::NotAbsolute);
  if (std::any_of(forms.begin(), forms.end(), [](const TPathNames& f) { return f.names.empty(); }))
    return verdict(TFolderCheck::DriveRoot);
  // Being a protected folder says more in the log than holding one, so the
  // strongest reason over all protected folders wins.
  TFolderVerdict strongest = verdict(TFolderCheck::Allowed);
  for (const auto& guarded : protectedFolders) {
    for (const auto& g : fullForms(guarded.path, paths)) {
      for (const auto& f : forms) {
        const auto check = relation(f, g, guarded.kind);
        if (check != TFolderCheck::Allowed && (strongest.allowed() || check < strongest.check))
          strongest = verdict(check, guarded.path);
      }
    }
  }
  return strongest;
}

bool liesWithin(const std::wstring& path, const std::wstring& folder, IPathResolver& paths) {
  const auto forms = fullForms(path, paths);
  const auto outer = fullForms(folder, paths);
  if (forms.empty() || outer.empty()) return false;
  return std::all_of(forms.begin(), forms.end(), [&outer](const TPathNames& f) {
    return std::any_of(outer.begin(), outer.end(), [&f](const TPathNames& o) { return depthBelow(f, o).has_value(); });
  });
}

std::wstring describe(const TFolderVerdict& verdict) {
  const std::wstring folder = L"\"" + verdict.folder + L"\"";
  const std::wstring guarded = L"\"" + verdict.protectedFolder + L"\"";
  constexpr wchar_t kRefused[] = L": not emptied";
  switch (verdict.check) {
    case TFolderCheck::Allowed: return folder + L" may be emptied";
    case TFolderCheck::EmptyPath: return L"No folder given: nothing is emptied";
    case TFolderCheck::NotAbsolute: return folder + L" is not a full path" + kRefused;
    case TFolderCheck::DriveRoot: return folder + L" is the root of a drive or share" + kRefused;
    case TFolderCheck::WindowsFolder: return folder + L" is in the Windows folder " + guarded + kRefused;
    case TFolderCheck::ProtectedFolder: return folder + L" is the system's or user's folder " + guarded + kRefused;
    case TFolderCheck::ProfileFolder: return folder + L" is a user's profile in " + guarded + kRefused;
    case TFolderCheck::ParentOfProtected: return folder + L" holds the system's or user's folder " + guarded + kRefused;
  }
  return folder;
}

}  // namespace ws
