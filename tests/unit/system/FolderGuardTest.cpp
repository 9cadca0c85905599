/*
 * Tests the guard that decides whether a folder may be emptied. gatherProtectedFolders builds a
 * list of system and user folders from the named system folders and the temporary path.
 * checkFolderToEmpty then judges a candidate against that list, through a fake resolver that knows
 * short names, links and which folders exist. The fixture describes one machine. Tests read either
 * the gathered list or a verdict: its check kind, the folder it names and its description.
 * Refusals are grouped by expected check: malformed paths, drive and share roots, the Windows
 * folder and anything in it, protected folders, other profiles, and parents of protected folders.
 */
#include <gtest/gtest.h>

#include <utility>

#include "common/TextHelpers.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakePathResolver.h"
#include "fakes/FakeSystemFolders.h"
#include "system/FolderGuard.h"

namespace ws {
namespace {

using Kind = TProtectedKind;
using Check = TFolderCheck;

// These paths are shared by the fixture and by the expectations, so both spell them the same way.
constexpr wchar_t kProfile[] = L"C:\\Users\\Ann Lee";
constexpr wchar_t kRoaming[] = L"C:\\Users\\Ann Lee\\AppData\\Roaming";
constexpr wchar_t kStartMenu[] = L"C:\\Users\\Ann Lee\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
constexpr wchar_t kCommonStartMenu[] = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";

// A 32-bit program on 64-bit Windows, run by "Ann Lee", whose temporary
// folder is given in 8.3 form as it often is. The system does not name the
// common music folder.
class FolderGuard : public ::testing::Test {
protected:
  // Both program-files names report the x86 folder. Yet the gathered list must still contain
  // C:\Program Files and its Common Files, which no named folder gives.
  FolderGuard() {
    const std::wstring profile = kProfile, roaming = kRoaming, startMenu = kStartMenu, common = kCommonStartMenu;
    folders.folders = {
        {kCsidlWindows, L"C:\\Windows"},
        {kCsidlProgramFiles, L"C:\\Program Files (x86)"},
        {kCsidlProgramFilesX86, L"C:\\Program Files (x86)"},
        {kCsidlProgramFilesCommon, L"C:\\Program Files (x86)\\Common Files"},
        {kCsidlProgramFilesCommonX86, L"C:\\Program Files (x86)\\Common Files"},
        {kCsidlCommonAppData, L"C:\\ProgramData"},
        {kCsidlProfile, profile},
        {kCsidlDesktopDirectory, profile + L"\\Desktop"},
        {kCsidlCommonDesktopDirectory, L"C:\\Users\\Public\\Desktop"},
        {kCsidlPersonal, profile + L"\\Documents"},
        {kCsidlCommonDocuments, L"C:\\Users\\Public\\Documents"},
        {kCsidlMyPictures, profile + L"\\Pictures"},
        {kCsidlCommonPictures, L"C:\\Users\\Public\\Pictures"},
        {kCsidlMyMusic, profile + L"\\Music"},
        {kCsidlMyVideo, profile + L"\\Videos"},
        {kCsidlCommonVideo, L"C:\\Users\\Public\\Videos"},
        {kCsidlAppData, roaming},
        {kCsidlLocalAppData, profile + L"\\AppData\\Local"},
        {kCsidlStartMenu, startMenu},
        {kCsidlCommonStartMenu, common},
        {kCsidlPrograms, startMenu + L"\\Programs"},
        {kCsidlCommonPrograms, common + L"\\Programs"},
        {kCsidlStartup, startMenu + L"\\Programs\\Startup"},
        {kCsidlCommonStartup, common + L"\\Programs\\Startup"},
    };
    // The temporary path is in short form with a trailing backslash. The gathered list keeps the
    // short form and drops the backslash.
    files.temp = L"C:\\Users\\ANNLEE~1\\AppData\\Local\\Temp\\";

    // Every named folder must also exist for the resolver, or checks could not resolve paths
    // through it.
    for (const auto& [csidl, path] : folders.folders) paths.addFolder(path);
    // These folders exist on disk but are not named by the system; some are still expected in the
    // gathered list.
    paths.addFolder(L"C:\\Program Files\\Common Files");
    paths.addFolder(profile + L"\\AppData\\Local\\Temp");
    paths.addFolder(profile + L"\\AppData\\LocalLow");
    paths.addFolder(profile + L"\\Downloads");
    paths.addFolder(L"C:\\Users\\Bob");
    // The second argument is the short name. It lets PROGRA~1, PROGRA~2, PROGRA~3 and ANNLEE~1
    // resolve to the long folders.
    paths.addFolder(L"C:\\Program Files", L"PROGRA~1");
    paths.addFolder(L"C:\\Program Files (x86)", L"PROGRA~2");
    paths.addFolder(L"C:\\ProgramData", L"PROGRA~3");
    paths.addFolder(profile, L"ANNLEE~1");
    paths.addFolder(L"C:\\Program Files\\Velmora");
    paths.addFolder(roaming + L"\\velmora_win");
    // Links are judged by their targets. D:\Apps leads to the roaming folder, Wipe to a drive
    // root, and Linked to a folder that nothing protects.
    paths.addLink(L"D:\\Apps", roaming);
    paths.addLink(L"C:\\Program Files\\Wipe", L"D:\\");
    paths.addLink(L"C:\\Program Files\\Linked", L"E:\\Velmora");
    // A path the resolver cannot resolve is expected to come back as NotAbsolute.
    paths.unresolvable.insert(L"C:\\Too\\Long");
  }

  // The list is gathered afresh for each check, so a test that edits folders or files sees its
  // change.
  TFolderVerdict check(const std::wstring& folder) {
    return checkFolderToEmpty(folder, gatherProtectedFolders(folders, files), paths);
  }

  fakes::FakeSystemFolders folders;
  fakes::FakeFileSystem files;
  fakes::FakePathResolver paths;
};

// Reduces entries to path and kind so that a whole list can be compared in one assertion.
std::vector<std::pair<std::wstring, Kind>> pathsAndKinds(const TProtectedFolders& list) {
  std::vector<std::pair<std::wstring, Kind>> out;
  for (const auto& f : list) out.emplace_back(f.path, f.kind);
  return out;
}

TEST_F(FolderGuard, GathersTheSystemsAndTheUsersFolders) {
  const std::wstring profile = kProfile, roaming = kRoaming, startMenu = kStartMenu, common = kCommonStartMenu;
  // Each path appears once: both x86 entries collapse into one. C:\Program Files and its Common
  // Files follow their x86 twins. The Windows folder has kind Windows and C:\Users has kind Users.
  // Temp, Downloads, LocalLow, Public and Users are added after the named folders.
  const std::vector<std::pair<std::wstring, Kind>> expected = {
      {L"C:\\Windows", Kind::Windows},
      {L"C:\\Program Files (x86)", Kind::Folder},
      {L"C:\\Program Files", Kind::Folder},
      {L"C:\\Program Files (x86)\\Common Files", Kind::Folder},
      {L"C:\\Program Files\\Common Files", Kind::Folder},
      {L"C:\\ProgramData", Kind::Folder},
      {profile, Kind::Folder},
      {profile + L"\\Desktop", Kind::Folder},
      {L"C:\\Users\\Public\\Desktop", Kind::Folder},
      {profile + L"\\Documents", Kind::Folder},
      {L"C:\\Users\\Public\\Documents", Kind::Folder},
      {profile + L"\\Pictures", Kind::Folder},
      {L"C:\\Users\\Public\\Pictures", Kind::Folder},
      {profile + L"\\Music", Kind::Folder},
      {profile + L"\\Videos", Kind::Folder},
      {L"C:\\Users\\Public\\Videos", Kind::Folder},
      {roaming, Kind::Folder},
      {profile + L"\\AppData\\Local", Kind::Folder},
      {startMenu, Kind::Folder},
      {common, Kind::Folder},
      {startMenu + L"\\Programs", Kind::Folder},
      {common + L"\\Programs", Kind::Folder},
      {startMenu + L"\\Programs\\Startup", Kind::Folder},
      {common + L"\\Programs\\Startup", Kind::Folder},
      {L"C:\\Users\\ANNLEE~1\\AppData\\Local\\Temp", Kind::Folder},
      {profile + L"\\Downloads", Kind::Folder},
      {profile + L"\\AppData\\LocalLow", Kind::Folder},
      {L"C:\\Users\\Public", Kind::Folder},
      {L"C:\\Users", Kind::Users},
  };
  EXPECT_EQ(pathsAndKinds(gatherProtectedFolders(folders, files)), expected);
}

TEST_F(FolderGuard, FoldersTheSystemDoesNotNameAreLeftOut) {
  // With no named folder and no temporary path, nothing is gathered; there is no built-in fallback
  // list.
  folders.folders.clear();
  files.temp.clear();
  EXPECT_TRUE(gatherProtectedFolders(folders, files).empty());

  // A profile directly in a drive root has no Users folder around it.
  folders.folders[kCsidlProfile] = L"C:\\Ann";
  // A profile alone still brings its Downloads folder, but no Users or Public entry.
  EXPECT_EQ(pathsAndKinds(gatherProtectedFolders(folders, files)),
            (std::vector<std::pair<std::wstring, Kind>>{{L"C:\\Ann", Kind::Folder},
                                                        {L"C:\\Ann\\Downloads", Kind::Folder}}));
}

TEST_F(FolderGuard, RefusesWhatIsNotTheProducts) {
  struct Case {
    const wchar_t* folder;
    Check expected;
  };
  const Case cases[] = {
      {L"", Check::EmptyPath},
      {L"Tools", Check::NotAbsolute},
      {L"..\\Tools", Check::NotAbsolute},
      {L"\\Tools", Check::NotAbsolute},
      {L"D:Tools", Check::NotAbsolute},
      {L"%unknown%\\velmora_win", Check::NotAbsolute},
      {L"\\\\?\\Volume{6b29fc40-ca47-1067-b31d-00dd010662da}\\", Check::NotAbsolute},
      {L"C:\\Too\\Long", Check::NotAbsolute},

      {L"D:", Check::DriveRoot},
      {L"D:\\", Check::DriveRoot},
      {L"d:/", Check::DriveRoot},
      {L"C:\\\\", Check::DriveRoot},
      {L"\\\\?\\D:\\", Check::DriveRoot},
      {L"\\\\?\\D:", Check::DriveRoot},
      {L"C:\\Windows\\..", Check::DriveRoot},
      {L"C:\\Program Files\\..\\.\\", Check::DriveRoot},
      {L"\\\\server\\share", Check::DriveRoot},
      {L"//server/share/", Check::DriveRoot},
      {L"\\\\?\\UNC\\server\\share\\", Check::DriveRoot},
      {L"\\\\server", Check::DriveRoot},
      {L"C:\\Program Files\\Wipe", Check::DriveRoot},  // a link to D:\ .

      {L"C:\\Windows", Check::WindowsFolder},
      {L"c:\\windows\\", Check::WindowsFolder},
      {L"C:\\Windows\\System32", Check::WindowsFolder},
      {L"C:/WINDOWS/system32/drivers", Check::WindowsFolder},
      {L"\\\\?\\C:\\Windows\\Temp", Check::WindowsFolder},
      {L"C:\\Program Files\\..\\Windows\\Fonts", Check::WindowsFolder},
      {L"C:\\Windows\\Velmora", Check::WindowsFolder},

      {L"C:\\Program Files", Check::ProtectedFolder},
      {L"C:\\Program Files\\", Check::ProtectedFolder},
      {L"C:\\PROGRA~1", Check::ProtectedFolder},
      {L"c:\\progra~1\\", Check::ProtectedFolder},
      {L"C:\\Program Files (x86)", Check::ProtectedFolder},
      {L"C:\\PROGRA~2", Check::ProtectedFolder},
      {L"C:\\Program Files\\Common Files", Check::ProtectedFolder},
      {L"C:\\PROGRA~2\\Common Files\\", Check::ProtectedFolder},
      {L"C:\\ProgramData", Check::ProtectedFolder},
      {L"C:\\PROGRA~3\\", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee", Check::ProtectedFolder},
      {L"C:\\Users\\ANNLEE~1", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Desktop", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Desktop.", Check::ProtectedFolder},
      {L"C:\\Users\\\\Ann Lee\\\\Desktop", Check::ProtectedFolder},
      {L"C:\\Users\\Public\\Desktop", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Documents\\.", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Documents\\Velmora\\..", Check::ProtectedFolder},
      {L"C:\\Users\\Public\\Documents", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Downloads", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Pictures", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Music", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\Videos", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\AppData\\Roaming", Check::ProtectedFolder},
      {L"c:\\users\\ann lee\\appdata\\roaming\\", Check::ProtectedFolder},
      {L"\\\\?\\C:\\Users\\Ann Lee\\AppData\\Roaming", Check::ProtectedFolder},
      {L"C:\\Users\\ANNLEE~1\\AppData\\Roaming", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\AppData\\Local", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\AppData\\LocalLow", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\AppData\\Local\\Temp", Check::ProtectedFolder},
      {L"C:\\Users\\ANNLEE~1\\AppData\\Local\\Temp\\", Check::ProtectedFolder},
      {kStartMenu, Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs", Check::ProtectedFolder},
      {L"C:\\Users\\Ann Lee\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
       Check::ProtectedFolder},
      {kCommonStartMenu, Check::ProtectedFolder},
      {L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", Check::ProtectedFolder},
      {L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", Check::ProtectedFolder},
      {L"C:\\Users\\Public", Check::ProtectedFolder},
      {L"C:\\Users", Check::ProtectedFolder},
      {L"D:\\Apps", Check::ProtectedFolder},  // a link to the roaming application data

      {L"C:\\Users\\Bob", Check::ProfileFolder},
      {L"C:\\USERS\\bob\\", Check::ProfileFolder},
      {L"C:\\Users\\Default", Check::ProfileFolder},

      {L"C:\\Users\\Ann Lee\\AppData", Check::ParentOfProtected},
      {L"C:\\ProgramData\\Microsoft", Check::ParentOfProtected},
      {L"C:\\Users\\Ann Lee\\AppData\\Roaming\\Microsoft\\Windows", Check::ParentOfProtected},
  };
  // On failure the folder and the verdict's own description are printed, showing which rule fired.
  for (const auto& c : cases) {
    const auto verdict = check(c.folder);
    EXPECT_EQ(verdict.check, c.expected) << wideToUtf8(c.folder) << ": " << wideToUtf8(describe(verdict));
  }
}

TEST_F(FolderGuard, AllowsAProductsOwnFolderBelowAProtectedOne) {
  // A folder inside a protected one is allowed, and so is one inside another user's profile.
  // C:\Windows.old and C:\Program Files Tools only share a text prefix with a protected folder.
  // Linked leads to a folder nothing protects.
  const wchar_t* const cases[] = {
      L"C:\\Program Files\\Velmora",
      L"C:\\PROGRA~1\\Velmora\\",
      L"C:\\Program Files (x86)\\Velmora",
      L"C:\\Program Files\\Common Files\\Velmora",
      L"C:\\ProgramData\\Velmora",
      L"C:\\Users\\Ann Lee\\AppData\\Roaming\\velmora_win",
      L"C:\\Users\\ANNLEE~1\\AppData\\Roaming\\velmora_win\\",
      L"\\\\?\\C:\\Users\\Ann Lee\\AppData\\Roaming\\velmora_win",
      L"C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\velmora",
      L"C:\\Users\\Ann Lee\\Velmora",
      L"C:\\Users\\Bob\\AppData\\Roaming\\velmora_win",
      L"C:\\Users\\Public\\Documents\\Velmora",
      L"D:\\Apps\\velmora_win",
      L"C:\\Program Files\\Linked",
      L"C:\\Windows.old",
      L"C:\\Program Files Tools",
      L"D:\\Tools",
      L"D:\\Tools\\Velmora",
      L"\\\\server\\share\\Velmora",
      L"\\\\?\\UNC\\server\\share\\Velmora",
  };
  for (const wchar_t* folder : cases) {
    const auto verdict = check(folder);
    EXPECT_TRUE(verdict.allowed()) << wideToUtf8(folder) << ": " << wideToUtf8(describe(verdict));
  }
}

TEST_F(FolderGuard, TheVerdictNamesTheFolderItMet) {
  // AppData is refused because the roaming folder lies inside it.
  const auto refused = check(L"C:\\Users\\ANNLEE~1\\AppData");
  // The verdict keeps the folder as given, still in short form, while protectedFolder names the
  // protected folder in its long form.
  EXPECT_EQ(refused.folder, L"C:\\Users\\ANNLEE~1\\AppData");
  EXPECT_EQ(refused.protectedFolder, kRoaming);
  EXPECT_EQ(describe(refused), L"\"C:\\Users\\ANNLEE~1\\AppData\" holds the system's or user's folder \"" +
                                   std::wstring(kRoaming) + L"\": not emptied");
  // For a folder inside Windows, the folder named is the Windows folder itself.
  EXPECT_EQ(check(L"C:\\Windows\\Temp").protectedFolder, L"C:\\Windows");
  // An allowed verdict names no protected folder.
  EXPECT_TRUE(check(L"D:\\Tools").protectedFolder.empty());
}

}  // namespace
}  // namespace ws
