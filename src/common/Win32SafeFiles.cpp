#include "common/Win32SafeFiles.h"

#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "common/Win32Handle.h"

namespace ws {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNameSurrogate = 0x20000000;
constexpr int kCreateAttempts = 3;

// Where an open entry really is: its volume and its path there, with every
// link on the way followed. (The name the file object has after the system
// followed the links; Wine reports it past MAX_PATH too, where it cannot make
// the final path with a drive letter.)
struct TWhere {
  DWORD volume = 0;
  std::wstring path;
};

bool whereIs(HANDLE h, TWhere& where) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  std::vector<std::uint64_t> buffer((sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t)) / sizeof(std::uint64_t) + 1);
  auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(h, FileNameInfo, name, static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t))))
    return false;
  where.volume = info.dwVolumeSerialNumber;
  where.path.assign(name->FileName, name->FileNameLength / sizeof(wchar_t));
  return true;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The system's and the user's own folders: links they are made of (a profile
// moved to another drive, Wine's desktop) are the machine's, and taken as
// they are. Longest first.
const std::vector<std::wstring>& knownFolders() {
  static const std::vector<std::wstring> folders = [] {
    constexpr int kFolders[] = {CSIDL_PROFILE,         CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS,       CSIDL_STARTMENU,
                                CSIDL_STARTUP,         CSIDL_APPDATA,          CSIDL_LOCAL_APPDATA,  CSIDL_PERSONAL,
                                CSIDL_COMMON_APPDATA,  CSIDL_COMMON_PROGRAMS,  CSIDL_COMMON_DESKTOPDIRECTORY,
                                CSIDL_WINDOWS,         CSIDL_SYSTEM,           CSIDL_PROGRAM_FILES,  CSIDL_PROGRAM_FILESX86};
    std::vector<std::wstring> out;
    const auto add = [&out](std::wstring path) {
      while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
      if (path.size() > 3) out.push_back(path);
    };
    for (const int csidl : kFolders) {
      wchar_t buffer[MAX_PATH + 1] = {};
      if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) add(buffer);
    }
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temp)) add(temp);
    std::sort(out.begin(), out.end(), [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    return out;
  }();
  return folders;
}

// "\\?\C:\x" as "C:\x", "\\?\UNC\s\x" as "\\s\x".
std::wstring plainForm(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

bool startsWithFolder(const std::wstring& path, const std::wstring& folder) {
  return path.size() > folder.size() && (path[folder.size()] == L'\\' || path[folder.size()] == L'/') &&
         samePath(path.substr(0, folder.size()), folder);
}

// The drive or share the path lies on: "C:\", "\\server\share\".
std::wstring rootOf(const std::wstring& plain) {
  if (plain.size() >= 3 && plain[1] == L':') return plain.substr(0, 3);
  if (plain.rfind(L"\\\\", 0) == 0) {
    const auto share = plain.find(L'\\', 2);
    const auto end = share == std::wstring::npos ? std::wstring::npos : plain.find(L'\\', share + 1);
    if (end != std::wstring::npos) return plain.substr(0, end + 1);
  }
  return {};
}

// Where the path leads when nothing below the nearest known folder (or its
// drive's root) is a link: that folder's own place and the rest as spelt.
bool expectedWhere(const std::wstring& fullPath, TWhere& where) {
  const std::wstring plain = plainForm(fullPath);
  std::wstring anchor;
  for (const auto& folder : knownFolders())
    if (startsWithFolder(plain, folder)) {
      anchor = folder;
      break;
    }
  if (anchor.empty()) anchor = rootOf(plain);
  if (anchor.empty() || plain.size() <= anchor.size()) return false;
  const TWin32Handle folder(
      CreateFileW(anchor.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid() || !whereIs(folder.get(), where)) return false;
  std::wstring rest = plain.substr(anchor.size());
  std::replace(rest.begin(), rest.end(), L'/', L'\\');
  const bool folderEnds = !where.path.empty() && where.path.back() == L'\\';
  const bool restStarts = rest.front() == L'\\';
  if (folderEnds && restStarts) rest.erase(0, 1);
  if (!folderEnds && !restStarts) where.path += L'\\';
  where.path += rest;
  return true;
}

bool isLinkTag(HANDLE h, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return tag.ReparseTag == 0 || (tag.ReparseTag & kNameSurrogate);
}

HANDLE openEntry(const std::wstring& full, DWORD access) {
  return CreateFileW(full.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool clearReadOnly(HANDLE h, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

}  // namespace

std::wstring win32FullPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return path;
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n + 1);
  }
}

TOpenedEntry inspectOpened(HANDLE h, const std::wstring& fullPath, BY_HANDLE_FILE_INFORMATION& info) {
  TWhere actual, expected;
  if (!GetFileInformationByHandle(h, &info) || !whereIs(h, actual) || !expectedWhere(fullPath, expected))
    return TOpenedEntry::Unknown;
  if (actual.volume != expected.volume || !samePath(actual.path, expected.path)) return TOpenedEntry::Elsewhere;
  return isLinkTag(h, info.dwFileAttributes) ? TOpenedEntry::Link : TOpenedEntry::Plain;
}

bool deleteOnClose(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

TRemoval removeEntry(const std::wstring& path, bool folder, bool removeLinks) {
  const std::wstring full = win32FullPath(path);
  TWin32Handle entry(openEntry(full, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
  if (!entry.valid() && GetLastError() == ERROR_ACCESS_DENIED)
    *entry.put() = openEntry(full, DELETE | FILE_READ_ATTRIBUTES);
  if (!entry.valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TRemoval::Missing : TRemoval::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  switch (inspectOpened(entry.get(), full, info)) {
    case TOpenedEntry::Unknown: return TRemoval::Failed;
    case TOpenedEntry::Elsewhere: return TRemoval::Elsewhere;
    case TOpenedEntry::Link:
      if (!removeLinks) return TRemoval::LinkKept;
      return deleteOnClose(entry.get()) && entry.release() ? TRemoval::Unlinked : TRemoval::Failed;
    case TOpenedEntry::Plain: break;
  }
  const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isFolder != folder) return TRemoval::WrongKind;
  if (!isFolder && info.nNumberOfLinks > 1) return TRemoval::HardLinked;
  clearReadOnly(entry.get(), info.dwFileAttributes);
  return deleteOnClose(entry.get()) && entry.release() ? TRemoval::Removed : TRemoval::Failed;
}

HANDLE createPlainFile(const std::wstring& path, DWORD access, DWORD share, DWORD flags, long& error) {
  const std::wstring full = win32FullPath(path);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    TWin32Handle file(CreateFileW(full.c_str(), access | DELETE | FILE_READ_ATTRIBUTES, share, nullptr, CREATE_NEW,
                                  flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.valid()) {
      BY_HANDLE_FILE_INFORMATION info{};
      const TOpenedEntry seen = inspectOpened(file.get(), full, info);
      if (seen == TOpenedEntry::Plain && info.nNumberOfLinks == 1) {
        if (access & DELETE) {
          const HANDLE h = file.get();
          *file.put() = nullptr;
          return h;
        }
        // The right to delete was only for cleaning up; held on, it would keep
        // out readers that do not share deletion (an editor). The file is
        // opened again without it, and must be the very file just made.
        file.release();
        TWin32Handle again(CreateFileW(full.c_str(), access, share, nullptr, OPEN_EXISTING,
                                       flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION now{};
        if (again.valid() && GetFileInformationByHandle(again.get(), &now) &&
            now.dwVolumeSerialNumber == info.dwVolumeSerialNumber && now.nFileIndexHigh == info.nFileIndexHigh &&
            now.nFileIndexLow == info.nFileIndexLow && now.nNumberOfLinks == 1) {
          const HANDLE h = again.get();
          *again.put() = nullptr;
          return h;
        }
        error = kErrorThroughLink;
        return INVALID_HANDLE_VALUE;
      }
      // Made through a link on the way (a folder swapped for a junction): it
      // does not stay where it was not meant to be.
      deleteOnClose(file.get());
      error = kErrorThroughLink;
      return INVALID_HANDLE_VALUE;
    }
    const DWORD created = GetLastError();
    if (created != ERROR_FILE_EXISTS && created != ERROR_ALREADY_EXISTS) {
      error = static_cast<long>(created);
      return INVALID_HANDLE_VALUE;
    }
    // Something is there: only a plain file of its own is replaced.
    switch (removeEntry(full, false, false)) {
      case TRemoval::Removed:
      case TRemoval::Missing: continue;
      case TRemoval::Unlinked:
      case TRemoval::LinkKept:
      case TRemoval::Elsewhere: error = kErrorThroughLink; return INVALID_HANDLE_VALUE;
      case TRemoval::HardLinked: error = kErrorHardLinked; return INVALID_HANDLE_VALUE;
      case TRemoval::WrongKind:
      case TRemoval::Failed: error = ERROR_ACCESS_DENIED; return INVALID_HANDLE_VALUE;
    }
  }
  error = ERROR_FILE_EXISTS;
  return INVALID_HANDLE_VALUE;
}

}  // namespace ws
