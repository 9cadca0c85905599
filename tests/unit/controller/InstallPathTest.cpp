#include <gtest/gtest.h>

#include "InstallerHarness.h"
#include "common/TextHelpers.h"
#include "controller/InstallPath.h"

namespace ws::testing {
namespace {

TEST(InstallPath, Problems) {
  fakes::FakeRegistry registry;
  fakes::FakeSystemFolders folders;
  const TConfigFile config(utf8ToWide(configJson()), false, registry, folders);  // main program "\quorix.exe"
  using P = TInstallPathProblem;
  struct Case { std::wstring path; P problem; };
  const Case cases[] = {
      {L"", P::Empty},
      {L" \t ", P::Empty},
      {L"Velmora", P::Relative},
      {L"Apps\\Velmora", P::Relative},
      {L"\\Apps\\Velmora", P::Relative},                // rooted, but on which drive?
      {L"D:Velmora", P::Relative},                      // relative to D:'s current folder
      {L"\\\\?\\D:\\Velmora", P::Relative},             // a raw device path
      {L"\\\\.\\PhysicalDrive0\\x", P::Relative},
      {L"\\\\server", P::Relative},
      {L"D:", P::BareDrive},
      {L"D:\\", P::BareDrive},
      {L"D:\\\\", P::BareDrive},
      {L"\\\\nas\\apps", P::BareDrive},                 // the root of a share
      {L"\\\\nas\\apps\\", P::BareDrive},
      {L"D:\\Velmora", P::None},
      {L"d:/Apps/Velmora", P::None},
      {L"\\\\nas\\apps\\Velmora", P::None},
      // 259 characters for the longest path written below it: "\quorix.exe" (11) needs a directory of 248 at most,
      // and a directory leaves room for an 8.3 name (247).
      {L"D:\\" + std::wstring(244, L'x'), P::None},
      {L"D:\\" + std::wstring(245, L'x'), P::TooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.path));
    EXPECT_EQ(checkInstallPath(c.path, config), c.problem);
    EXPECT_EQ(installPathProblemText(c.problem).empty(), c.problem == P::None);
  }
  // A long main program name makes a shorter directory too long.
  const TConfigFile longName(utf8ToWide(configJson("\"MainProg\":\"" + std::string(40, 'q') + ".exe\"")), false,
                             registry, folders);
  EXPECT_EQ(checkInstallPath(L"D:\\" + std::wstring(230, L'x'), longName), P::TooLong);
}

TEST(InstallPath, FreeSpaceRoot) {
  EXPECT_EQ(freeSpaceRoot(L"D:\\Apps\\Velmora"), L"D:");
  EXPECT_EQ(freeSpaceRoot(L"\\\\nas\\apps\\Velmora"), L"\\\\nas\\apps\\");
  EXPECT_EQ(freeSpaceRoot(L"//nas/apps/Velmora"), L"\\\\nas\\apps\\");
  EXPECT_EQ(freeSpaceRoot(L"Apps\\Velmora"), L"");
}

}  // namespace
}  // namespace ws::testing
