/*
 * Tests the folder helpers over `FakeSystemFolders`. The program path splits into a directory with
 * its trailing backslash and a file name. The app-data lookups return the fake's paths and pass on
 * the listed ids, local first. An empty folder answer raises `EAppError`.
 */
#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/Folders.h"
#include "fakes/FakeSystemFolders.h"

namespace ws {
namespace {

TEST(Folders, OwnFileSplit) {
  fakes::FakeSystemFolders folders;
  folders.exePath = L"D:\\Apps\\X\\unin.exe";
  EXPECT_EQ(getExeDir(folders), L"D:\\Apps\\X\\");
  EXPECT_EQ(getExeFileName(folders), L"unin.exe");
}

TEST(Folders, AppDataFoldersAreAskedToBeCreated) {
  fakes::FakeSystemFolders folders;
  EXPECT_EQ(getLocalAppDataDir(folders), L"C:\\Users\\tester\\AppData\\Local");
  EXPECT_EQ(getRoamingAppDataDir(folders), L"C:\\Users\\tester\\AppData\\Roaming");
  EXPECT_EQ(folders.requested, (std::vector<int>{0x801C, 0x801A}));
}

TEST(Folders, EmptyAppDataFolderRaises) {
  fakes::FakeSystemFolders folders;
  // With the map empty, every lookup returns an empty string.
  folders.folders.clear();
  try {
    getRoamingAppDataDir(folders);
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"Error get getSysAppDataDir");
  }
}

}  // namespace
}  // namespace ws
