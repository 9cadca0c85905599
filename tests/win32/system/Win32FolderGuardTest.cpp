// The folder guard against the real system: the folders it names and real
// spellings of them, resolved by the platform.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "common/TextHelpers.h"
#include "common/Win32Adapters.h"
#include "system/FolderGuard.h"
#include "system/Win32PathResolver.h"
#include "system/Win32System.h"

namespace ws {
namespace {

// Asks the shell for the folder's current location. On failure the result is an empty string, not
// whatever the buffer holds, so a comparison against it fails instead of matching stray text.
std::wstring shellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)) ? buffer : L"";
}

// The return value is not checked. The buffer starts zeroed, so a failed call yields an empty
// string.
std::wstring windowsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  GetWindowsDirectoryW(buffer, MAX_PATH);
  return buffer;
}

// Falls back to the path itself when no short name can be had, for example when the path does not
// exist or the volume keeps no short names. The cases below then still check a valid long
// spelling.
std::wstring shortForm(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  return GetShortPathNameW(path.c_str(), buffer, MAX_PATH) ? buffer : path;
}

std::wstring expandedVariable(const std::wstring& text) {
  wchar_t buffer[MAX_PATH] = {};
  return ExpandEnvironmentStringsW(text.c_str(), buffer, MAX_PATH) ? buffer : L"";
}

// True only for an existing directory. A missing path or a plain file gives false.
bool isFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder of the test's own below the roaming application data, removed again.
class TProductFolder {
public:
  // A failed CreateDirectoryW is not reported; the test checks with isFolder that the folder is
  // there.
  TProductFolder() : path_(shellFolder(CSIDL_APPDATA) + L"\\ws_guard_product") {
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  // RemoveDirectoryW removes only an empty folder; nothing here puts anything inside it.
  ~TProductFolder() { RemoveDirectoryW(path_.c_str()); }
  // Copying is forbidden so the destructor removes the folder once only.
  TProductFolder(const TProductFolder&) = delete;
  TProductFolder& operator=(const TProductFolder&) = delete;
  const std::wstring& path() const { return path_; }

private:
  std::wstring path_;
};

class FolderGuardOnWindows : public ::testing::Test {
protected:
  // Every check uses the list gathered once per test from the real system folders, with paths
  // resolved by the platform resolver.
  TFolderVerdict check(const std::wstring& folder) { return checkFolderToEmpty(folder, protectedFolders, paths); }

  TWin32SystemFolders folders;
  TWin32FileSystem files;
  TWin32PathResolver paths;
  // Members are initialised in declaration order, so this must stay below folders and files, which
  // it reads.
  TProtectedFolders protectedFolders = gatherProtectedFolders(folders, files);
};

// Path and kind must match in the same entry; the path is compared ignoring case.
bool holds(const TProtectedFolders& list, const std::wstring& path, TProtectedKind kind) {
  return std::any_of(list.begin(), list.end(), [&](const TProtectedFolder& f) {
    return sameTextIgnoringCase(f.path, path) && f.kind == kind;
  });
}

TEST_F(FolderGuardOnWindows, GathersTheFoldersTheSystemNames) {
  // Printed so that a failing run shows what the system named.
  for (const auto& f : protectedFolders) std::cout << "  protected: " << wideToUtf8(f.path) << '\n';
  ASSERT_FALSE(protectedFolders.empty());
  EXPECT_TRUE(holds(protectedFolders, windowsFolder(), TProtectedKind::Windows));
  // The 32-bit program on a 64-bit system is told of the "(x86)" folder only.
  EXPECT_TRUE(holds(protectedFolders, L"C:\\Program Files (x86)", TProtectedKind::Folder));
  EXPECT_TRUE(holds(protectedFolders, L"C:\\Program Files", TProtectedKind::Folder));
  EXPECT_TRUE(holds(protectedFolders, shellFolder(CSIDL_APPDATA), TProtectedKind::Folder));
  const std::wstring profile = shellFolder(CSIDL_PROFILE);
  EXPECT_TRUE(holds(protectedFolders, profile, TProtectedKind::Folder));
  // The parent of the profile is expected as the Users kind: a profile of C:\Users\name gives
  // C:\Users.
  EXPECT_TRUE(holds(protectedFolders, stripTrailingBackslash(extractFileDir(profile)), TProtectedKind::Users));
  for (const auto& f : protectedFolders) EXPECT_FALSE(f.path.empty());
}

TEST_F(FolderGuardOnWindows, RefusesRealSystemAndUserFolders) {
  const std::wstring appData = shellFolder(CSIDL_APPDATA);
  const std::wstring temp = files.tempPath();
  const std::wstring programFiles = shellFolder(CSIDL_PROGRAM_FILES);
  // The last part of the profile path. It is used to climb out of Public and back into this user's
  // profile.
  const std::wstring userName = extractFileName(shellFolder(CSIDL_PROFILE));
  std::cout << "  short forms: " << wideToUtf8(shortForm(programFiles)) << ", "
            << wideToUtf8(shortForm(L"C:\\Program Files")) << ", " << wideToUtf8(shortForm(temp)) << '\n';
  struct Case {
    std::wstring folder;
    TFolderCheck expected;
  };
  const Case cases[] = {
      {L"C:\\", TFolderCheck::DriveRoot},
      {L"c:", TFolderCheck::DriveRoot},
      {L"\\\\?\\C:\\", TFolderCheck::DriveRoot},
      {windowsFolder() + L"\\..", TFolderCheck::DriveRoot},
      {L"C:\\windows\\system32", TFolderCheck::WindowsFolder},
      {L"C:/WINDOWS/System32/drivers/etc/", TFolderCheck::WindowsFolder},
      {appData, TFolderCheck::ProtectedFolder},
      {expandedVariable(L"%APPDATA%"), TFolderCheck::ProtectedFolder},
      {upperCase(appData) + L"\\", TFolderCheck::ProtectedFolder},
      {L"\\\\?\\" + appData, TFolderCheck::ProtectedFolder},
      {appData + L"\\..\\Roaming\\.", TFolderCheck::ProtectedFolder},
      {shortForm(appData), TFolderCheck::ProtectedFolder},
      {temp, TFolderCheck::ProtectedFolder},
      {shortForm(temp), TFolderCheck::ProtectedFolder},
      {programFiles, TFolderCheck::ProtectedFolder},
      {shortForm(programFiles), TFolderCheck::ProtectedFolder},
      {L"C:\\Program Files", TFolderCheck::ProtectedFolder},
      {shortForm(L"C:\\Program Files"), TFolderCheck::ProtectedFolder},
      {L"C:\\users", TFolderCheck::ProtectedFolder},
      {L"C:\\users\\Public\\..\\" + userName + L"\\AppData", TFolderCheck::ParentOfProtected},
  };
  for (const auto& c : cases) {
    const auto verdict = check(c.folder);
    // EXPECT, not ASSERT, so one failing spelling does not hide the others; the message names the
    // folder and the guard's reason.
    EXPECT_EQ(verdict.check, c.expected) << wideToUtf8(c.folder) << ": " << wideToUtf8(describe(verdict));
  }
  // Wine makes up other short names, so "C:\PROGRA~1" may be no folder at
  // all and nothing to empty; where it is one, it is Program Files.
  const auto literalShortName = check(L"C:\\PROGRA~1");
  std::cout << "  " << wideToUtf8(describe(literalShortName)) << '\n';
  // Allowed exactly when the literal short name is not an existing folder.
  EXPECT_EQ(literalShortName.allowed(), !isFolder(L"C:\\PROGRA~1"));
}

TEST_F(FolderGuardOnWindows, AllowsAProductFolderBelowTheApplicationData) {
  const TProductFolder product;
  ASSERT_TRUE(isFolder(product.path()));
  // Folders below a protected folder are not protected themselves. The long name, the short name,
  // the prefixed name with a trailing backslash, and a named folder below Program Files must all
  // be allowed.
  for (const std::wstring& folder : {product.path(), shortForm(product.path()), L"\\\\?\\" + product.path() + L"\\",
                                     shellFolder(CSIDL_PROGRAM_FILES) + L"\\Velmora"}) {
    const auto verdict = check(folder);
    EXPECT_TRUE(verdict.allowed()) << wideToUtf8(folder) << ": " << wideToUtf8(describe(verdict));
  }
}

}  // namespace
}  // namespace ws
