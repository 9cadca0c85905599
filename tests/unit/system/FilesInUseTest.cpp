/*
 * Tests how TFolderPrograms stops the programs holding files below an install folder and later
 * restarts them, using fake processes, files and a fake Restart Manager. It also tests how
 * filesWorthWatching picks and orders files, and how liesBelow judges containment. Each case sets
 * whether a Restart Manager session can be had and what it reports, then calls stop. It then
 * checks which processes ended, which were asked through a window, and how often the wait pumped.
 * It ends by checking that restart balanced every session and that every process handle was
 * closed.
 */
#include <gtest/gtest.h>

#include "fakes/FakeFileSystem.h"
#include "fakes/FakeProcesses.h"
#include "fakes/FakeRestartManager.h"
#include "system/FilesInUse.h"

namespace ws {
namespace {

const std::wstring kFolder = L"C:\\Program Files\\Velmora";

// Who holds the folder's files, and what is done with each.
TEST(FilesInUse, ProgramsOfTheFolderAreClosed) {
  // shutDowns lists the force flag of each shutdown the Restart Manager was asked for, and is
  // empty when it was never asked. stillRunning is what stop returns: the count of processes it
  // could not end.
  struct Case {
    const char* name;
    bool restartManager;       // a session can be had
    bool tells;                // it tells who holds the files (not so under Wine)
    bool holdsOwnProcess;      // the files it tells of include one this process holds
    bool force;
    std::vector<bool> shutDowns;
    bool helperAsked;          // asked through its window rather than ended
    int stillRunning;
  };
  const Case cases[] = {
      {"Restart Manager closes what it tells of, politely", true, true, false, false, {false}, true, 1},
      {"Restart Manager closes what it tells of, by force", true, true, false, true, {true}, false, 0},
      {"it cannot tell: the programs in the folder", true, false, false, true, {}, false, 0},
      {"no Restart Manager: the programs in the folder", false, false, false, false, {}, true, 1},
      {"it would close this process too: closed one by one", true, true, true, false, {}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeProcesses processes;
    fakes::FakeFileSystem files;
    fakes::FakeRestartManager rm(processes);
    files.addFile(kFolder + L"\\readme.txt", "text");
    files.addFile(kFolder + L"\\bin\\viewer.dll", "MZ");
    files.addFile(kFolder + L"\\bin\\quorix.exe", "MZ");
    // Only helper and explorer are added with a window, so only they can be asked to close.
    // tray.exe is either ended by force or left running.
    const auto helper = processes.addProgram(kFolder + L"\\bin\\helper.exe", true);
    const auto windowless = processes.addProgram(kFolder + L"\\bin\\tray.exe");
    const auto explorer = processes.addProgram(L"C:\\Windows\\explorer.exe", true);
    // Its path begins with the same text as the folder but lies in another folder, so it must
    // survive every case.
    const auto neighbour = processes.addProgram(L"C:\\Program Files\\Velmora2\\other.exe");
    rm.available = c.restartManager;
    // holders stays nullopt when no session is possible. An empty list stands for a session that
    // cannot name the holders, and a filled list for one that can.
    rm.holders = std::nullopt;
    if (c.tells) {
      rm.holders = std::vector<TFileHolder>{{explorer, L"Windows Explorer", true}};
      // With this process among the holders, stop must not let the Restart Manager shut everything
      // down. It falls back to closing programs one by one.
      if (c.holdsOwnProcess) rm.holders->push_back({fakes::FakeProcesses::kOwnPid, L"setup", false});
    } else if (c.restartManager) {
      rm.holders = std::vector<TFileHolder>{};
    }
    std::vector<std::wstring> notes;
    int pumps = 0;
    TFolderPrograms programs(
        processes, files, std::shared_ptr<IRestartManager>(&rm, [](IRestartManager*) {}),
        [&notes](const std::wstring& n) { notes.push_back(n); }, [&pumps] { ++pumps; });
    EXPECT_EQ(programs.stop(kFolder, c.force), c.stillRunning);
    // What does not close is waited for a bounded while, the window kept alive meanwhile.
    EXPECT_EQ(pumps, c.stillRunning ? static_cast<int>(kPoliteCloseWaitMs / kCloseWaitSliceMs) : 0);
    EXPECT_EQ(rm.shutDowns, c.shutDowns);
    EXPECT_FALSE(processes.process(helper)->running);
    EXPECT_EQ(processes.process(helper)->closeRequests, c.helperAsked ? 1 : 0);
    EXPECT_EQ(processes.process(windowless)->running, c.stillRunning > 0) << "no window to ask";
    EXPECT_EQ(processes.process(explorer)->running, !c.tells) << "a holder Restart Manager told of";
    EXPECT_TRUE(processes.process(neighbour)->running) << "a folder whose name begins alike";
    EXPECT_TRUE(processes.open.empty()) << "every process handle closed";
    // restart asks the Restart Manager to restart only when a shutdown happened, and every session
    // opened by stop must be closed by now.
    programs.restart();
    EXPECT_EQ(rm.restarts, c.shutDowns.empty() ? 0 : 1);
    EXPECT_EQ(rm.openSessions, 0);
  }
}

TEST(FilesInUse, ProgramsAndLibrariesAreWatchedFirst) {
  fakes::FakeFileSystem files;
  for (int i = 0; i < 5; ++i) files.addFile(kFolder + L"\\docs\\page" + std::to_wstring(i) + L".txt");
  files.addFile(kFolder + L"\\z\\late.DLL");
  files.addFile(kFolder + L"\\main.exe");
  files.addDirectoryLink(kFolder + L"\\elsewhere", L"C:\\Windows");
  files.addFile(L"C:\\Windows\\system.dll");
  // Seven files are reachable and the limit is 4. main.exe and late.DLL come first whatever their
  // folder and extension case, then two of the .txt files fill the rest. system.dll is reached
  // only through a directory link and is not picked.
  const auto watched = filesWorthWatching(files, kFolder, 4);
  ASSERT_EQ(watched.size(), 4u);
  EXPECT_EQ(watched[0], kFolder + L"\\main.exe");
  EXPECT_EQ(watched[1], kFolder + L"\\z\\late.DLL");
  EXPECT_TRUE(watched[2].ends_with(L".txt") && watched[3].ends_with(L".txt"));
  // liesBelow ignores case and treats / as \. A shared text prefix is not enough, and a folder
  // does not lie below itself.
  EXPECT_TRUE(liesBelow(kFolder, L"c:/program files/velmora/bin/x.exe"));
  EXPECT_FALSE(liesBelow(kFolder, L"C:\\Program Files\\Velmora2\\x.exe"));
  EXPECT_FALSE(liesBelow(kFolder, kFolder));
}

}  // namespace
}  // namespace ws
