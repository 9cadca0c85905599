/*
 * Exercises the shell-file helpers over a FakeFileSystem, with a FakeShell built on the same file
 * system, plus fake processes, resources, folders and message boxes. The helpers cover desktop and
 * Programs shortcuts, forced delete and overwrite-copy, folder emptying and tree removal, resource
 * extraction, and the batch script that deletes a file once its program has gone. Free space and
 * yes/no prompts are covered too. A large share of the tests concerns links: folder walks must not
 * descend through junctions or symbolic links. File writes and deletes at a path that resolves
 * through a link, or hits a hard-linked file, are refused with specific codes, unless the link is
 * a registered known folder.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/AppError.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeProcesses.h"
#include "fakes/FakeResources.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSystemFolders.h"
#include "common/TextHelpers.h"
#include "system/ShellFiles.h"

namespace ws {
namespace {

// Desktop and Programs paths the fake shell reports; tests build the expected link locations from
// them.
constexpr wchar_t kDesktop[] = L"C:\\Users\\tester\\Desktop";
constexpr wchar_t kPrograms[] = L"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

class ShellFiles : public ::testing::Test {
protected:
  fakes::FakeFileSystem files;
  fakes::FakeShell shell{files};
  fakes::FakeProcesses processes;
};

TEST_F(ShellFiles, DesktopShortcut) {
  // The target program does not exist yet, so no link is saved.
  EXPECT_FALSE(createDesktopShortcut(shell, files, L"C:\\App\\x.exe", L"", L""));
  EXPECT_TRUE(shell.savedPaths.empty());

  files.addFile(L"C:\\App\\x.exe");
  std::wstring linkPath;
  ASSERT_TRUE(createDesktopShortcut(shell, files, L"C:\\App\\x.exe", L"", L"", &linkPath));
  // The returned path is joined with a forward slash and is used exactly as returned to look up
  // the link.
  EXPECT_EQ(linkPath, std::wstring(kDesktop) + L"/x.lnk");
  auto link = shell.linkAt(linkPath);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, L"C:\\App\\x.exe");
  EXPECT_EQ(link->arguments, L"");
  // The working directory is the program's folder with a trailing backslash.
  EXPECT_EQ(link->workingDirectory, L"C:\\App\\");
  // No icon is set unless default.ico sits beside the program.
  EXPECT_FALSE(link->iconPath);

  files.addFile(L"C:\\App\\default.ico");
  // The name argument, here non-ASCII, becomes the link's file name on the desktop.
  ASSERT_TRUE(createDesktopShortcut(shell, files, L"C:\\App\\x.exe", L"-a", L"\u6F14\u793A", &linkPath));
  link = shell.linkAt(std::wstring(kDesktop) + L"\\\u6F14\u793A.lnk");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->iconPath, L"C:\\App\\default.ico");
  EXPECT_EQ(link->arguments, L"-a");

  EXPECT_TRUE(deleteDesktopShortcut(shell, files, L"C:\\App\\x.exe", L"\u6F14\u793A"));
  EXPECT_FALSE(files.exists(std::wstring(kDesktop) + L"\\\u6F14\u793A.lnk"));
  // Deleting a link that does not exist still reports success.
  EXPECT_TRUE(deleteDesktopShortcut(shell, files, L"C:\\App\\x.exe", L"gone"));
}

TEST_F(ShellFiles, ProgramsShortcutMakesItsFolderAndDeletionKeepsIt) {
  files.addFile(L"C:\\App\\x.exe");
  files.addFile(L"C:\\App\\default.ico");
  ASSERT_TRUE(createProgramsShortcut(shell, files, L"C:\\App\\x.exe", L"Demo", L"Demo App"));
  const std::wstring path = std::wstring(kPrograms) + L"\\Demo\\Demo App.lnk";
  const auto link = shell.linkAt(path);
  ASSERT_TRUE(link);
  // Arguments are left unset here, not set to an empty string.
  EXPECT_FALSE(link->arguments);
  EXPECT_FALSE(link->iconPath);  // the icon is for the desktop link only
  EXPECT_EQ(link->workingDirectory, L"C:\\App\\");

  EXPECT_TRUE(deleteProgramsShortcut(shell, files, L"C:\\App\\x.exe", L"Demo", L"Demo App"));
  EXPECT_FALSE(files.exists(path));
  // Deleting the link leaves its Programs subfolder in place.
  EXPECT_TRUE(files.directoryExists(std::wstring(kPrograms) + L"\\Demo"));
  EXPECT_FALSE(createProgramsShortcut(shell, files, L"C:\\App\\missing.exe", L"Demo", L""));
}

TEST_F(ShellFiles, DeleteFileForcedDeletesReadOnlyFiles) {
  // The third argument marks the file read-only, which the forced delete must clear first.
  files.addFile(L"C:\\d\\ro.txt", "x", true);
  EXPECT_TRUE(deleteFileForced(files, L"C:\\d\\ro.txt"));
  EXPECT_FALSE(files.exists(L"C:\\d\\ro.txt"));
  // A second delete of a file that is already gone reports failure.
  EXPECT_FALSE(deleteFileForced(files, L"C:\\d\\ro.txt"));
}

TEST_F(ShellFiles, CopyFileOverwriteReplaces) {
  files.addFile(L"C:\\a.exe", "new");
  files.addFile(L"C:\\d\\unin.exe", "old");
  EXPECT_TRUE(copyFileOverwrite(files, L"C:\\a.exe", L"C:\\d\\unin.exe"));
  EXPECT_EQ(files.content(L"C:\\d\\unin.exe"), "new");
  // A missing source gives false.
  EXPECT_FALSE(copyFileOverwrite(files, L"C:\\missing", L"C:\\d\\x"));
}

TEST_F(ShellFiles, DeleteFolderContents) {
  struct Case {
    bool withSubfolders;
    bool result;
    std::vector<std::wstring> left;
  };
  const Case cases[] = {
      {false, false, {L"C:\\data\\.settings", L"C:\\data\\sub", L"C:\\data\\sub\\inner.txt"}},
      {true, true, {L"C:\\data\\.settings"}},
  };
  for (const auto& c : cases) {
    fakes::FakeFileSystem fs;
    fs.addFile(L"C:\\data\\file.txt", "", true);
    fs.addFile(L"C:\\data\\.settings");
    fs.addFile(L"C:\\data\\sub\\inner.txt", "", true);
    fs.addDirectory(L"C:\\work");
    // The current directory is set elsewhere so the test can check that the walk leaves it
    // unchanged.
    fs.setCurrentDirectory(L"C:\\work");
    EXPECT_EQ(deleteFolderContents(fs, L"C:\\data", c.withSubfolders), c.result) << c.withSubfolders;
    EXPECT_EQ(fs.below(L"C:\\data"), c.left) << c.withSubfolders;
    EXPECT_EQ(fs.currentDirectory(), L"C:\\work");
  }
  // A folder that does not exist counts as already empty.
  EXPECT_TRUE(deleteFolderContents(files, L"C:\\nowhere", true));
}

TEST_F(ShellFiles, LinkedFoldersAreUnlinkedNotEmptied) {
  files.addFile(L"C:\\Users\\tester\\Documents\\precious.txt");
  files.addFile(L"C:\\data\\cache.bin");
  files.addDirectoryLink(L"C:\\data\\docs", L"C:\\Users\\tester\\Documents");
  files.addDirectoryLink(L"C:\\data\\sub\\docs", L"C:\\Users\\tester\\Documents");
  // Before the call, the fake resolves paths through the junction, so a walk that followed it
  // would reach precious.txt.
  ASSERT_TRUE(files.exists(L"C:\\data\\docs\\precious.txt"));
  EXPECT_TRUE(deleteFolderContents(files, L"C:\\data", true));
  EXPECT_TRUE(files.below(L"C:\\data").empty());
  EXPECT_TRUE(files.exists(L"C:\\Users\\tester\\Documents\\precious.txt"));
}

// A data folder that is a link at its root, or whose sub-folder turns into
// one between the listing and the walk into it, sends nothing of the walk
// into the folder it points at.
TEST_F(ShellFiles, LinksMetDuringTheWalkAreNeverEntered) {
  struct Case {
    const char* name;
    std::function<void(fakes::FakeFileSystem&)> arrange;
    bool result;
    std::vector<std::wstring> left;  // below C:\data
    const wchar_t* note;
  };
  const Case cases[] = {
      {"the folder itself is a junction",
       [](fakes::FakeFileSystem& fs) { fs.addDirectoryLink(L"C:\\data", L"C:\\Victim"); }, true, {},
       L"a link: the link removed"},
      {"reached through a junction above it",
       [](fakes::FakeFileSystem& fs) {
         // With Roaming a known folder, the vendor link below it makes the data path one that is
         // reached through a link. The helper refuses with false and says so in the note.
         fs.knownFolders = {L"C:\\Users\\tester\\AppData\\Roaming"};
         fs.addDirectoryLink(L"C:\\Users\\tester\\AppData\\Roaming\\vendor", L"C:\\Victim");
       },
       false, {}, L"reached through a link"},
      {"a sub-folder swapped for a junction after the listing",
       [](fakes::FakeFileSystem& fs) {
         fs.addFile(L"C:\\data\\sub\\mine.txt");
         fs.addFile(L"C:\\data\\a.txt");
         // The hook swaps sub for a link right after C:\data is listed, so the walk meets a link
         // where the listing saw a folder. The lambda captures the loop-local fake, which outlives
         // every call of the hook.
         fs.afterListing = [&fs](const std::wstring& folder) {
           if (sameTextIgnoringCase(folder, L"C:\\data")) fs.replaceByLink(L"C:\\data\\sub", L"C:\\Victim");
         };
       },
       true, {}, nullptr},
      {"a file link and a hard-linked file inside",
       [](fakes::FakeFileSystem& fs) {
         fs.addFileLink(L"C:\\data\\hosts", L"C:\\Victim\\precious.txt");
         fs.addFile(L"C:\\data\\shared.bin");
         // The file link is removed, while the hard-linked file stays and makes the result false.
         fs.markHardLinked(L"C:\\data\\shared.bin");
       },
       false, {L"C:\\data\\shared.bin"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeFileSystem fs;
    fs.addFile(L"C:\\Victim\\precious.txt", "keep");
    fs.addFile(L"C:\\Victim\\sub\\deep.txt", "keep");
    c.arrange(fs);
    // Only the case whose name mentions "above" works on the path under the vendor link; all
    // others use C:\data.
    const std::wstring data = std::string(c.name).find("above") != std::string::npos
                                  ? L"C:\\Users\\tester\\AppData\\Roaming\\vendor\\sub"
                                  : L"C:\\data";
    std::wstring note;
    EXPECT_EQ(deleteFolderContents(fs, data, true, &note), c.result);
    EXPECT_EQ(fs.content(L"C:\\Victim\\precious.txt"), "keep");
    EXPECT_EQ(fs.content(L"C:\\Victim\\sub\\deep.txt"), "keep");
    if (data == L"C:\\data") EXPECT_EQ(fs.below(L"C:\\data"), c.left);
    if (c.note) EXPECT_NE(note.find(c.note), std::wstring::npos) << wideToUtf8(note);
  }
}

// Deleting or writing one file at a path someone else could prepare.
TEST_F(ShellFiles, FilesAreNeverWrittenOrDeletedThroughALink) {
  files.addFile(L"C:\\Windows\\System32\\drivers\\etc\\hosts", "127.0.0.1 localhost");
  files.addFile(L"C:\\Users\\tester\\Desktop\\Velmora.lnk.target", "keep");
  files.addFileLink(L"C:\\Users\\tester\\Desktop\\Velmora.lnk", L"C:\\Windows\\System32\\drivers\\etc\\hosts");
  files.addDirectoryLink(L"C:\\Users\\tester\\AppData\\Roaming\\v", L"C:\\Windows\\System32\\drivers\\etc");
  files.addFile(L"C:\\d\\twice.txt", "shared");
  files.markHardLinked(L"C:\\d\\twice.txt");
  const std::uint8_t bytes[] = {'x'};
  struct Case { const wchar_t* path; long write; TRemoval removal; };
  const Case cases[] = {
      {L"C:\\Users\\tester\\AppData\\Roaming\\v\\hosts", kErrorThroughLink, TRemoval::Elsewhere},
      {L"C:\\d\\twice.txt", kErrorHardLinked, TRemoval::HardLinked},
      {L"C:\\Users\\tester\\Desktop\\Velmora.lnk", kErrorThroughLink, TRemoval::Unlinked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.path));
    EXPECT_EQ(files.writeNewFile(c.path, bytes), c.write);
    // Copying over each of these paths fails as well.
    EXPECT_FALSE(files.copyFile(L"C:\\d\\twice.txt", c.path, false));
    EXPECT_EQ(files.remove(c.path, false), c.removal);
  }
  EXPECT_EQ(files.content(L"C:\\Windows\\System32\\drivers\\etc\\hosts"), "127.0.0.1 localhost");
  EXPECT_EQ(files.content(L"C:\\d\\twice.txt"), "shared");
  EXPECT_FALSE(files.exists(L"C:\\Users\\tester\\Desktop\\Velmora.lnk")) << "the link itself went";

  // A known folder that is itself a link (a desktop moved to another drive) is the machine's own.
  fakes::FakeFileSystem moved;
  moved.addDirectoryLink(L"C:\\Users\\tester\\Desktop", L"D:\\Desktop");
  // The desktop itself is a link, so writing under it is refused while it is not a known folder.
  EXPECT_EQ(moved.writeNewFile(L"C:\\Users\\tester\\Desktop\\Velmora.lnk", bytes), kErrorThroughLink);
  moved.knownFolders = {L"C:\\Users\\tester\\Desktop"};
  // Once it is registered as a known folder, the write goes through and lands at the link's
  // target, D:\Desktop.
  EXPECT_EQ(moved.writeNewFile(L"C:\\Users\\tester\\Desktop\\Velmora.lnk", bytes), 0);
  EXPECT_EQ(moved.content(L"D:\\Desktop\\Velmora.lnk"), "x");
  EXPECT_EQ(moved.remove(L"C:\\Users\\tester\\Desktop\\Velmora.lnk", false), TRemoval::Removed);
}

TEST_F(ShellFiles, DeleteFolderTree) {
  EXPECT_FALSE(deleteFolderTree(files, L"C:\\nowhere"));
  files.addFile(L"C:\\t\\a.txt");
  files.addFile(L"C:\\t\\x\\y\\b.txt", "", true);
  files.addDirectory(L"C:\\t\\empty");
  files.addDirectory(L"C:\\work");
  files.setCurrentDirectory(L"C:\\work");
  // A trailing backslash is accepted. Read-only files and empty folders go too, and the current
  // directory is left as it was.
  EXPECT_TRUE(deleteFolderTree(files, L"C:\\t\\"));
  EXPECT_FALSE(files.exists(L"C:\\t"));
  EXPECT_EQ(files.currentDirectory(), L"C:\\work");
}

// What an extraction through "\\?\" paths could leave: names the plain
// path rules would trim, paths past their length limit, read-only folders.
// A file in use stays, and everything else still goes.
TEST_F(ShellFiles, DeleteFolderTreeReachesEveryNameAndGoesOnPastWhatResists) {
  std::wstring deep = L"\\\\?\\C:\\t";
  // Each segment is 28 or 29 characters: ten one-digit ones (280) plus two two-digit ones (58),
  // and with the 8-character prefix that makes 346.
  for (int i = 0; i < 12; ++i) deep += L"\\a-rather-long-folder-name-" + std::to_wstring(i);
  ASSERT_GT(deep.size(), 300u);
  files.addFile(deep + L"\\deep.txt", "", true);
  files.addFile(L"\\\\?\\C:\\t\\dots...\\inner.txt");
  files.addFile(L"\\\\?\\C:\\t\\space \\trailing. ");
  files.addDirectory(L"C:\\t\\ro");
  files.setAttributes(L"C:\\t\\ro", kFileAttributeDirectory | kFileAttributeReadOnly);
  files.addFile(L"C:\\t\\zz\\busy.bin");
  files.addFile(L"C:\\t\\zz\\free.bin");
  // Locked under an upper-case spelling. busy.bin still survives below, so the fake's lock check
  // ignores case.
  files.locked.insert(L"C:\\T\\ZZ\\BUSY.BIN");
  ASSERT_TRUE(files.exists(deep + L"\\deep.txt"));
  // The locked file does not make the result false, and everything else under C:\t is removed.
  EXPECT_TRUE(deleteFolderTree(files, L"C:\\t"));
  EXPECT_EQ(files.below(L"C:\\t"), (std::vector<std::wstring>{L"C:\\t\\zz", L"C:\\t\\zz\\busy.bin"}));
  files.locked.clear();
  // Once unlocked, emptying the folder clears what was left.
  EXPECT_TRUE(deleteFolderContents(files, L"C:\\t", true));
  EXPECT_TRUE(files.below(L"C:\\t").empty());
}

TEST(ReparsePoints, OnlyThoseThatLeadElsewhereAreLinks) {
  // The attribute value decides whether there is a reparse point at all. Only then does the tag
  // count, and a tag of zero is treated as a link.
  const struct { const char* what; std::uint32_t attributes, tag; bool link; } cases[] = {
      {"junction", 0x410, 0xA0000003, true},
      {"symbolic link", 0x400, 0xA000000C, true},
      {"tag not reported", 0x410, 0, true},
      {"cloud placeholder", 0x410, 0x9000001A, false},
      {"deduplicated file", 0x400, 0x80000013, false},
      {"no reparse point", 0x10, 0xA0000003, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLinkReparsePoint(c.attributes, c.tag), c.link) << c.what;
}

TEST_F(ShellFiles, WriteResourceToFile) {
  fakes::FakeResources resources;
  resources.addText(L"zipfile", L"file", "PK\x03\x04");
  files.addFile(L"C:\\Users\\tester\\AppData\\Local\\Temp\\demo.zip", "old");
  // The resource was added in lowercase and is found by its upper-case name. The existing file is
  // overwritten.
  EXPECT_TRUE(writeResourceToFile(resources, files, L"ZIPFILE", L"FILE",
                                  L"C:\\Users\\tester\\AppData\\Local\\Temp\\demo.zip"));
  EXPECT_EQ(files.content(L"C:\\Users\\tester\\AppData\\Local\\Temp\\demo.zip"), "PK\x03\x04");
  try {
    writeResourceToFile(resources, files, L"nothere", L"file", L"C:\\x.bin");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"Resource nothere not found");
  }
  try {
    writeResourceToFile(resources, files, L"zipfile", L"file", L"C:\\missing\\x.zip");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    // The message quotes the path and ends with the fake's code for creating a file in a missing
    // folder.
    EXPECT_EQ(e.message(), L"Cannot create file \"C:\\missing\\x.zip\". error 3");
  }
}

TEST_F(ShellFiles, DeleteScriptIsSixAnsiLinesInAPrivateFolder) {
  fakes::FakeSystemFolders folders;
  folders.folders[kCsidlWindows] = L"C:\\Windows";
  files.addDirectory(L"C:\\Windows\\Temp");
  // With no file to delete, nothing is written under Temp and nothing is launched.
  scheduleFileDeletion(files, processes, folders, L"C:\\Demo\\unin.exe");  // no such file
  EXPECT_TRUE(files.below(L"C:\\Windows\\Temp").empty());
  EXPECT_TRUE(processes.launches.empty());

  // The path holds a non-ASCII character that the expected script text carries as one byte, so the
  // script is written in a single-byte code page rather than UTF-8.
  files.addFile(L"C:\\Demo \xE9t\xE9\\unin.exe");
  scheduleFileDeletion(files, processes, folders, L"C:\\Demo \xE9t\xE9\\unin.exe");
  const auto written = files.below(L"C:\\Windows\\Temp");
  ASSERT_EQ(written.size(), 2u);  // the private folder and the script in it
  const std::wstring folder = written[0], script = written[1];
  // The fake registers private folders under an upper-case key.
  EXPECT_EQ(files.privateDirectories.count(upperCase(folder)), 1u) << "only administrators may write there";
  // The script's file name without ".bat". For a folder F and a script F\2.bat, the length is 6 -
  // 5 = 1, giving "2".
  const std::wstring number = script.substr(folder.size() + 1, script.size() - folder.size() - 5);
  EXPECT_EQ(script.substr(script.size() - 4), L".bat");
  EXPECT_LE(std::stoi(number), 4999);
  // Narrows the script path character by character, which is only exact because the Temp path is
  // ASCII.
  const std::string ansiScript(script.begin(), script.end());
  // The script loops until the target is gone, then deletes itself as its last line.
  EXPECT_EQ(*files.content(script),
            ":try\r\n"
            "dir c:\\ & timeout /t 1 & dir d:\\\r\n"
            "attrib -s -h -r \"C:\\Demo \xE9t\xE9\\unin.exe\"\r\n"
            "del \"C:\\Demo \xE9t\xE9\\unin.exe\"\r\n"
            "if exist \"C:\\Demo \xE9t\xE9\\unin.exe\" goto try\r\n"
            "del \"" + ansiScript + "\"\r\n");
  ASSERT_EQ(processes.launches.size(), 1u);
  const auto& launch = processes.launches[0];
  EXPECT_EQ(launch.kind, fakes::FakeProcesses::LaunchKind::Token);
  // The script is started with a token from this process.
  EXPECT_EQ(launch.tokenSourcePid, fakes::FakeProcesses::kOwnPid);
  EXPECT_EQ(launch.start.commandLine, L"\"C:\\Windows\\System32\\cmd.exe\" /d /v:off /c \"\"" + script + L"\"\"")
      << "the system's command interpreter, the script quoted";
  EXPECT_EQ(launch.start.showState, kSwHide);
  EXPECT_EQ(launch.start.currentDirectory, L"");
  EXPECT_TRUE(processes.open.empty());  // the started script's handle is not kept

  files.failWritesWith = 5;
  try {
    scheduleFileDeletion(files, processes, folders, L"C:\\Demo \xE9t\xE9\\unin.exe");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    // A write failure surfaces as EAppError carrying the fake's code.
    EXPECT_EQ(e.message(), L"I/O error 5");
  }
  // No private folder to be had (no Windows folder): no script in a place others could rewrite.
  files.failWritesWith = 0;
  folders.folders.erase(kCsidlWindows);
  EXPECT_THROW(scheduleFileDeletion(files, processes, folders, L"C:\\Demo \xE9t\xE9\\unin.exe"), EAppError);
  // Nothing was written to the fake's temp folder either.
  EXPECT_TRUE(files.below(files.temp).empty());
}

// A folder name the user chose reaches the script as it is: between quotes
// ( ) & ^ @ mean nothing to cmd, and "%" is doubled so that it stays a "%".
TEST(DeleteScript, FolderNamesStayLiteral) {
  const auto lines = deleteScriptLines(L"C:\\100% (x) & y ^@\\unin.exe", L"C:\\Windows\\Temp\\ws1\\2.bat");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], L"del \"C:\\100%% (x) & y ^@\\unin.exe\"");
  EXPECT_EQ(lines[4], L"if exist \"C:\\100%% (x) & y ^@\\unin.exe\" goto try");
  // The script's own path is quoted but otherwise left unchanged.
  EXPECT_EQ(lines[5], L"del \"C:\\Windows\\Temp\\ws1\\2.bat\"");
}

TEST_F(ShellFiles, SelfDeleteTargetsTheRunningProgram) {
  fakes::FakeSystemFolders folders;
  folders.folders[kCsidlWindows] = L"C:\\Windows";
  files.addDirectory(L"C:\\Windows\\Temp");
  folders.exePath = L"C:\\Demo\\unin.exe";
  files.addFile(folders.exePath);
  // The target is taken from the running program's path in the fake folders.
  scheduleSelfDelete(files, processes, folders);
  const auto written = files.below(L"C:\\Windows\\Temp");
  ASSERT_EQ(written.size(), 2u);
  // written is ordered with the folder first, so index 1 is the script.
  EXPECT_NE(files.content(written[1])->find("del \"C:\\Demo\\unin.exe\""), std::string::npos);
}

TEST_F(ShellFiles, NoLinkWithoutItsShellFolder) {
  files.addFile(L"C:\\App\\x.exe");
  // Without shell folders, no link path can be formed.
  shell.folders.clear();
  EXPECT_FALSE(createDesktopShortcut(shell, files, L"C:\\App\\x.exe", L"", L""));
  EXPECT_FALSE(createProgramsShortcut(shell, files, L"C:\\App\\x.exe", L"App", L"x"));
  EXPECT_TRUE(shell.savedPaths.empty());
  files.addFile(L"C:\\x.lnk");
  files.addFile(L"C:\\App\\x.lnk");
  deleteDesktopShortcut(shell, files, L"C:\\App\\x.exe", L"");
  deleteProgramsShortcut(shell, files, L"C:\\App\\x.exe", L"App", L"x");
  // The deletes must not fall back to the drive root or to the program's folder when the shell
  // folder is unknown.
  EXPECT_TRUE(files.exists(L"C:\\x.lnk")) << "nothing deleted at the root of the drive";
  EXPECT_TRUE(files.exists(L"C:\\App\\x.lnk"));
}

TEST_F(ShellFiles, FreeSpaceInWholeMebibytes) {
  std::uint64_t mb = 7;
  EXPECT_FALSE(getFreeSpaceMB(files, L"Q:", mb));
  // On failure the output is reset to 0, overwriting the earlier 7.
  EXPECT_EQ(mb, 0u);
  files.freeBytes[L"C:"] = 157286399;
  EXPECT_TRUE(getFreeSpaceMB(files, L"C:", mb));
  // 157286399 bytes is one byte short of 150 * 1048576, so whole mebibytes round down to 149.
  EXPECT_EQ(mb, 149u);
}

TEST_F(ShellFiles, AskYesNo) {
  fakes::FakeMessageBoxes boxes;
  // Answers are consumed in order, so the first call sees No and the second sees Yes.
  boxes.answers = {kIdNo, kIdYes};
  EXPECT_FALSE(askYesNo(boxes, 0x1234, L"caption", L"retry?"));
  EXPECT_TRUE(askYesNo(boxes, 0x1234, L"caption", L"retry?"));
  // The owner handle and caption pass through unchanged, and the box uses the style the test
  // expects.
  EXPECT_EQ(boxes.shown[0].owner, 0x1234u);
  EXPECT_EQ(boxes.shown[0].caption, L"caption");
  EXPECT_EQ(boxes.shown[0].style, 0x24u);
}

}  // namespace
}  // namespace ws
