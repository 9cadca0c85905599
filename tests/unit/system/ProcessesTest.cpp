/*
 * Tests the process helpers against a fake process table that records launches, open handles,
 * waits, privilege requests and snapshots. The helpers covered are launching as the desktop user
 * with the shell's token, launching with the own token, starting a program by name, and killing by
 * name. Shell opens, and scripts run hidden through cmd.exe with or without a time limit, are
 * covered too. Most tests end by checking that the fake's table of open handles is empty, meaning
 * the helper closed every handle it opened.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/AppError.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeProcesses.h"
#include "fakes/FakeShell.h"
#include "system/Processes.h"

namespace ws {
namespace {

using fakes::FakeProcesses;

// Each test gets a fresh table with no processes and no recorded calls.
class Processes : public ::testing::Test {
protected:
  FakeProcesses processes;
};

TEST_F(Processes, DesktopUserLaunchUsesTheShellsToken) {
  processes.addProcess(L"svchost.exe");
  // Two processes match the shell's name when case is ignored; the token must come from the one
  // added first.
  const auto explorer = processes.addProcess(L"explorer.EXE");
  processes.addProcess(L"Explorer.exe");
  long error = -1;
  // error starts at -1 to show that success overwrites it with 0. true asks for a visible window,
  // which the fake records as kSwShowNormal.
  const auto handle = launchAsDesktopUser(processes, L"\"C:\\Demo\\demo.exe\"", true, L"", false, error);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(processes.launches.size(), 1u);
  const auto& launch = processes.launches[0];
  EXPECT_EQ(launch.kind, FakeProcesses::LaunchKind::Token);
  EXPECT_EQ(launch.tokenSourcePid, explorer);
  EXPECT_EQ(launch.start.commandLine, L"\"C:\\Demo\\demo.exe\"");
  EXPECT_EQ(launch.start.applicationName, L"");
  EXPECT_EQ(launch.start.showState, kSwShowNormal);
  EXPECT_EQ(launch.start.creationFlags, 0u);
  // Only the returned process handle stays open; Explorer's is closed.
  ASSERT_EQ(processes.open.size(), 1u);
  EXPECT_EQ(processes.open.begin()->first, static_cast<TProcessHandle>(handle));
}

TEST_F(Processes, DesktopUserLaunchWithoutExplorerFails) {
  processes.addProcess(L"svchost.exe");
  long error = 0;
  // With no shell to take a token from, it returns 0 with an invalid-handle error. badCloses stays
  // 0, so no handle it never got is closed.
  EXPECT_EQ(launchAsDesktopUser(processes, L"demo.exe", true, L"", false, error), 0);
  EXPECT_EQ(error, FakeProcesses::kErrorInvalidHandle);
  EXPECT_TRUE(processes.open.empty());
  EXPECT_EQ(processes.badCloses, 0);
}

TEST_F(Processes, TokenLaunchFailures) {
  processes.addProcess(L"explorer.exe");
  processes.launchError = 1314;  // the privilege is not held
  long error = 0;
  EXPECT_EQ(launchAsDesktopUser(processes, L"demo.exe", false, L"C:\\Demo", false, error), 0);
  EXPECT_EQ(error, 1314);
  EXPECT_EQ(processes.launches.back().start.currentDirectory, L"C:\\Demo");
  // false asks for a hidden window, and the given working folder is passed through.
  EXPECT_EQ(processes.launches.back().start.showState, kSwHide);
  // The same launch error makes the own-token launch return 0 as well.
  EXPECT_EQ(launchWithOwnToken(processes, L"x.bat", false, L"", false), 0);
  EXPECT_TRUE(processes.open.empty());
}

TEST_F(Processes, WaitingLaunchReturnsTheExitCode) {
  processes.exitCodeOnWait = 3;
  // When told to wait, it returns the exit code rather than a handle, and closes the handle
  // itself.
  EXPECT_EQ(launchWithOwnToken(processes, L"x.bat", false, L"", true), 3);
  EXPECT_EQ(processes.waits, 1);
  EXPECT_TRUE(processes.open.empty());
}

TEST_F(Processes, OldWindowsStartsWithoutAToken) {
  // Below major version 6, the launch is plain: no process snapshot, no token, and creation flags
  // of kCreateDefaultErrorMode.
  processes.major = 5;
  processes.addProcess(L"explorer.exe");
  long error = -1;
  EXPECT_NE(launchAsDesktopUser(processes, L"demo.exe", true, L"", false, error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(processes.snapshots, 0);  // the shell is not even looked for
  ASSERT_EQ(processes.launches.size(), 1u);
  EXPECT_EQ(processes.launches[0].kind, FakeProcesses::LaunchKind::Plain);
  EXPECT_EQ(processes.launches[0].start.creationFlags, kCreateDefaultErrorMode);
  EXPECT_NE(launchWithOwnToken(processes, L"x.bat", false, L"", false), 0);
  EXPECT_EQ(processes.launches[1].kind, FakeProcesses::LaunchKind::Plain);
  EXPECT_FALSE(isVistaOrLater(processes));
  processes.major = 6;
  EXPECT_TRUE(isVistaOrLater(processes));
}

TEST_F(Processes, StartProgramWithName) {
  // The program path is passed both as the application name and, quoted, at the head of the
  // command line. The quoted name follows, then a blank and the tail, here empty. The working
  // folder is the program's own folder.
  const auto handle = startProgramWithName(processes, L"C:\\Demo App\\demo.exe", L"N", L"");
  EXPECT_NE(handle, 0);
  ASSERT_EQ(processes.launches.size(), 1u);
  const auto& start = processes.launches[0].start;
  EXPECT_EQ(start.applicationName, L"C:\\Demo App\\demo.exe");
  EXPECT_EQ(start.commandLine, L"\"C:\\Demo App\\demo.exe\" \"N\" ");
  EXPECT_EQ(start.currentDirectory, L"C:\\Demo App");
  EXPECT_EQ(start.creationFlags, kNormalPriorityClass);
  EXPECT_EQ(start.showState, kSwShow);
  processes.launchError = 2;
  // A failed launch returns 0.
  EXPECT_EQ(startProgramWithName(processes, L"C:\\missing.exe", L"N", L"tail"), 0);
}

TEST_F(Processes, KillProcessesByName) {
  // The name matches after trimming blanks and ignoring case, but a longer name such as
  // demo.exe.bak does not.
  const auto a = processes.addProcess(L" demo.EXE ");
  const auto other = processes.addProcess(L"demo.exe.bak");
  const auto b = processes.addProcess(L"Demo.exe");
  EXPECT_TRUE(killProcessesByName(processes, L"demo.exe"));
  EXPECT_FALSE(processes.process(a)->running);
  EXPECT_EQ(processes.process(a)->exitCode, 1u);
  EXPECT_FALSE(processes.process(b)->running);
  EXPECT_EQ(processes.process(b)->exitCode, 1u);
  EXPECT_TRUE(processes.process(other)->running);
  // Two entries are recorded after one call that ended two processes.
  EXPECT_EQ(processes.privileges, (std::vector<std::wstring>{L"SeDebugPrivilege", L"SeDebugPrivilege"}));
  EXPECT_TRUE(processes.open.empty());
  // A name with no running match still counts as success.
  EXPECT_TRUE(killProcessesByName(processes, L"demo.exe"));  // none left

  // A process added with false cannot be ended. The call then returns false, yet it still ends the
  // other match.
  const auto stubborn = processes.addProcess(L"demo.exe", false);
  const auto c = processes.addProcess(L"demo.exe");
  EXPECT_FALSE(killProcessesByName(processes, L"DEMO.EXE"));
  EXPECT_TRUE(processes.process(stubborn)->running);
  EXPECT_FALSE(processes.process(c)->running);
}

TEST_F(Processes, ShellOpens) {
  fakes::FakeFileSystem files;
  fakes::FakeShell shell(files);
  EXPECT_EQ(shellOpen(shell, L"C:\\Demo\\a.bat", kSwHide), 42);
  // The URL is opened with the "open" verb in a maximized window.
  openUrlMaximized(shell, L"http://127.0.0.1/x");
  ASSERT_EQ(shell.executes.size(), 2u);
  EXPECT_EQ(shell.executes[1].verb, L"open");
  EXPECT_EQ(shell.executes[1].show, kSwShowMaximized);
}

// cmd strips one pair of quotes from what follows /c and runs the rest; with
// the path in doubled quotes it keeps ( ) & ^ @ and blanks as they are.
TEST_F(Processes, ScriptsRunThroughTheSystemsCommandInterpreter) {
  struct Case {
    const wchar_t* script;
    const wchar_t* commandLine;
    const wchar_t* folder;
  };
  const Case cases[] = {
      {L"C:\\Demo\\after.bat", L"\"C:\\Windows\\System32\\cmd.exe\" /d /v:off /c \"\"C:\\Demo\\after.bat\"\"", L"C:\\Demo"},
      {L"C:\\Program Files (x86)\\A & B ^ @\\un do.bat",
       L"\"C:\\Windows\\System32\\cmd.exe\" /d /v:off /c \"\"C:\\Program Files (x86)\\A & B ^ @\\un do.bat\"\"",
       L"C:\\Program Files (x86)\\A & B ^ @"},
  };
  // Each case gets a fresh fake. The system folder is given with a trailing backslash, yet cmd.exe
  // is joined without a doubled one. The working folder is the script's folder.
  for (const auto& c : cases) {
    FakeProcesses run;
    runCommandHiddenAndWait(run, L"C:\\Windows\\System32\\", c.script);
    ASSERT_EQ(run.launches.size(), 1u);
    const auto& start = run.launches[0].start;
    EXPECT_EQ(run.launches[0].kind, FakeProcesses::LaunchKind::Plain) << "not through the shell's associations";
    EXPECT_EQ(start.applicationName, L"C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(start.commandLine, c.commandLine);
    EXPECT_EQ(start.currentDirectory, c.folder);
    EXPECT_EQ(start.showState, kSwHide);
    EXPECT_EQ(start.creationFlags, kCreateNoWindow);
    EXPECT_EQ(run.waits, 1);
    EXPECT_TRUE(run.open.empty());
  }
  // A failed launch throws EAppError, whose message carries the system error code.
  processes.launchError = 2;
  try {
    runCommandHiddenAndWait(processes, L"C:\\Windows\\System32", L"x.bat");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"System Error.  Code: 2.\r\nerror 2");
  }
}

// A script waited for with a limit lets the caller's window live between
// slices of the wait and is given up, not killed, once the limit has passed.
TEST_F(Processes, ScriptWaitedForWithinItsLimit) {
  // A slicesToRun of -1 means the script never ends. pumps counts the calls made between slices of
  // the wait.
  struct Case {
    const char* name;
    int slicesToRun;
    unsigned limitMs;
    bool timedOut;
    int pumps;
  };
  const Case cases[] = {
      {"ends at once", 0, 5000, false, 0},
      {"ends after three slices", 3, 5000, false, 3},
      {"outlives its limit", -1, 120, true, 2},
  };
  for (const auto& c : cases) {
    FakeProcesses run;
    run.exitCodeOnWait = 7;
    run.launchedSlices = c.slicesToRun;
    int pumps = 0;
    const TScriptRun result = runCommandHiddenAndWait(run, L"C:\\Windows\\System32\\", L"C:\\Demo\\after.bat",
                                                      c.limitMs, [&] { ++pumps; });
    EXPECT_EQ(result.timedOut, c.timedOut) << c.name;
    EXPECT_EQ(pumps, c.pumps) << c.name;
    // A timed-out run has no exit code to check. The slices waited, summed, must never exceed the
    // limit.
    if (!c.timedOut) EXPECT_EQ(result.exitCode, 7u) << c.name;
    unsigned waited = 0;
    for (unsigned slice : run.timedWaits) waited += slice;
    EXPECT_LE(waited, c.limitMs) << c.name;
    EXPECT_TRUE(run.open.empty()) << c.name;
  }
}

// The product starts with the token of the shell of the installer's own
// desktop: never with that of another user's Explorer.
TEST_F(Processes, DesktopShellOfTheOwnSession) {
  struct Case {
    const char* name;
    // The arrange function returns the process expected to give the token, or 0 when none should.
    std::function<std::uint32_t(FakeProcesses&)> arrange;  // the process expected, 0 for none
  };
  const Case cases[] = {
      {"the shell window's owner",
       [](FakeProcesses& p) {
         p.addProcess(L"explorer.exe");
         // The process owning the shell window is preferred over any process merely named
         // explorer.exe.
         return p.shellPid = p.addProcess(L"shellhost.exe");
       }},
      {"another session's Explorer is passed over",
       [](FakeProcesses& p) {
         // The third argument places this Explorer in another session, so it is passed over for
         // the later one.
         p.addProcess(L"explorer.exe", true, 2);
         return p.addProcess(L"Explorer.EXE");
       }},
      {"only another session's Explorer", [](FakeProcesses& p) {
         p.addProcess(L"explorer.exe", true, 0);
         return 0u;
       }},
      {"a shell window whose process is gone", [](FakeProcesses& p) {
         // The shell window names a process that does not exist, so the search falls back to
         // Explorer by name.
         p.shellPid = 4242;
         return p.addProcess(L"explorer.exe");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcesses run;
    const std::uint32_t expected = c.arrange(run);
    long error = 0;
    const auto handle = launchAsDesktopUser(run, L"demo.exe", true, L"", false, error);
    // Even with no process to take a token from, a launch attempt is recorded, with token source 0
    // and a zero handle.
    ASSERT_FALSE(run.launches.empty());
    EXPECT_EQ(run.launches.back().tokenSourcePid, expected);
    EXPECT_EQ(handle != 0, expected != 0);
    // The returned handle is closed here so that the fake's table of open handles can be checked
    // empty.
    if (handle) run.closeHandle(static_cast<TProcessHandle>(handle));
    EXPECT_TRUE(run.open.empty());
  }
}

}  // namespace
}  // namespace ws
