/*
 * Looks up special folders and the program file's path through ISystemFolders, and splits paths
 * into folder and name. A failed folder lookup raises EAppError. The program file's folder and
 * name both come from moduleFileName, split after its last separator.
 */
#include "common/Folders.h"

#include "common/AppError.h"

namespace ws {
namespace {

std::wstring appDataDir(ISystemFolders& folders, int csidl) {
  // kCsidlFlagCreate is ORed in so the folder is created when it is missing.
  const std::wstring dir = folders.specialFolder(csidl | kCsidlFlagCreate);
  if (dir.empty()) raiseError(kMsgAppDataDirError);
  return dir;
}

std::size_t nameStart(const std::wstring& path) {
  // Splits after the last backslash, slash or colon. "C:\a\b.exe" gives "C:\a\" and "b.exe",
  // "C:x.txt" gives "C:" and "x.txt", and a bare name gives an empty folder.
  const auto at = path.find_last_of(L"\\/:");
  return at == std::wstring::npos ? 0 : at + 1;
}

}  // namespace

std::wstring getLocalAppDataDir(ISystemFolders& folders) { return appDataDir(folders, kCsidlLocalAppData); }
std::wstring getRoamingAppDataDir(ISystemFolders& folders) { return appDataDir(folders, kCsidlAppData); }
std::wstring getSystemDir(ISystemFolders& folders) {
  std::wstring dir = folders.specialFolder(kCsidlSystem);
  while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  // Empty means the lookup failed or returned only separators.
  if (dir.empty()) raiseError(kMsgSystemDirError);
  return dir;
}
std::wstring getExeDir(ISystemFolders& folders) { return extractFileDir(folders.moduleFileName()); }
std::wstring getExeFileName(ISystemFolders& folders) { return extractFileName(folders.moduleFileName()); }

std::wstring extractFileDir(const std::wstring& path) { return path.substr(0, nameStart(path)); }
std::wstring extractFileName(const std::wstring& path) { return path.substr(nameStart(path)); }

}  // namespace ws
