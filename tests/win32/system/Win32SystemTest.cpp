// The system operations against the real system: registry records as the
// platform's own tools see them, links, files, processes, services, firewall.
#include <windows.h>
#include <shlobj.h>
#include <initguid.h>
#include <netfw.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "common/AppError.h"
#include "common/Folders.h"
#include "common/TextHelpers.h"
#include "common/Win32Adapters.h"
#include "system/FolderAccess.h"
#include "system/Firewall.h"
#include "system/Processes.h"
#include "system/RegistryRecords.h"
#include "system/Services.h"
#include "system/ShellFiles.h"
#include "system/Win32ComPtr.h"
#include "system/Win32System.h"
#include "WholeFile.h"

namespace ws {
namespace {

using Clock = std::chrono::steady_clock;

// The folder of the running test program. Callers append file names straight onto it, so it ends
// in a separator.
std::wstring testDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return extractFileDir(path);
}

// The probe program is expected to sit beside the test program.
std::wstring probePath() { return testDir() + L"ws_probe.exe"; }

// True for files and folders alike.
bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Polls every 50 ms until the condition holds or the time is up.
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs) {
  // The condition is tested before the deadline is, so a condition that is already true returns at
  // once. A condition that turns true during the last sleep still counts.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    Sleep(50);
  }
  return true;
}

// Processes a test starts: waited for a little, then terminated, on every path.
class TStartedProcesses {
public:
  // A process still running is terminated. Each one is then waited for, up to 5 s, before its
  // handle is closed.
  ~TStartedProcesses() {
    for (HANDLE h : handles_) {
      if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) TerminateProcess(h, 99);
      WaitForSingleObject(h, 5000);
      CloseHandle(h);
    }
  }
  // A null handle is skipped, so a failed start can be passed straight in. The handle comes back
  // unchanged for inline use.
  HANDLE add(HANDLE h) {
    if (h) handles_.push_back(h);
    return h;
  }
  HANDLE start(const std::wstring& commandLine) {
    // CreateProcessW may write into its command-line buffer, so it gets a modifiable copy.
    std::wstring cl = commandLine;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cl.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    // The thread handle is not needed. Only the process handle is kept, for the destructor.
    CloseHandle(pi.hThread);
    return add(pi.hProcess);
  }

private:
  std::vector<HANDLE> handles_;
};

// Runs a console command with its output captured; empty when it does not end in time.
std::string runCaptured(const std::wstring& commandLine) {
  wchar_t tempDir[MAX_PATH];
  GetTempPathW(MAX_PATH, tempDir);
  // The counter gives each call within one run its own output file name.
  static int calls = 0;
  const std::wstring outPath = std::wstring(tempDir) + L"ws_captured" + std::to_wstring(++calls) + L".txt";
  // The handle is inheritable, and CreateProcessW below passes TRUE for inheritance, so the child
  // can write its output into the file.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  const HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return {};
  std::wstring cl = commandLine;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  // Errors go into the same file, so a failing reg.exe shows its message in the captured text that
  // the failed expectations print.
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(nullptr, cl.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  // The parent's copy is closed at once; the child writes through its own inherited copy.
  CloseHandle(out);
  if (!ok) return {};
  CloseHandle(pi.hThread);
  // After 30 s the command is killed and an empty string is returned, but the file is still
  // deleted.
  const bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  std::string text = ended ? test::readWholeFile(outPath) : std::string();
  DeleteFileW(outPath.c_str());
  return text;
}

// UTF-8, for gtest messages and console output.
std::string narrow(const std::wstring& text) { return wideToUtf8(text); }

// ---------------------------------------------------------------- registry

constexpr wchar_t kSoftId[] = L"WsSystemTest";
constexpr wchar_t kProtocol[] = L"wssystemtest";

class RegistryOnWindows : public ::testing::Test {
protected:
  // Both the 32-bit and the 64-bit views are cleaned, because the tests check which view receives
  // the writes. Keys that cannot be opened are skipped, so cleanup works after any test. Opening
  // HKEY_CLASSES_ROOT with a null sub-key opens that root in the chosen view.
  void TearDown() override {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      HKEY key;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyBase, 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        RegDeleteTreeW(key, kSoftId);
        RegCloseKey(key);
      }
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        RegDeleteTreeW(key, kProtocol);
        RegCloseKey(key);
      }
    }
  }
  TWin32Registry reg;
  TWin32MessageBoxes boxes;
  TWin32Shell shell;
};

TEST_F(RegistryOnWindows, UninstallEntryAsRegSeesIt) {
  // The publisher is a single space. reg.exe prints "name, four spaces, type, four spaces, value",
  // so the expected publisher line ends in five spaces. The uninstall string is expected to name
  // unin.exe in the install folder, which this call was not given. DisplayIcon and ExePath are
  // stored quoted; the version is not.
  writeUninstallEntry(reg, boxes, kSoftId, L"WS Test", L"C:\\Program Files\\WS Test\\ws.exe",
                      L"C:\\Program Files\\WS Test", L"1.2.3", L" ");
  const std::wstring key = std::wstring(L"HKLM\\") + kUninstallKeyBase + L"\\" + kSoftId;
  const std::string in32 = runCaptured(L"reg.exe query \"" + key + L"\" /reg:32");
  EXPECT_NE(in32.find("DisplayName    REG_SZ    WS Test"), std::string::npos) << in32;
  EXPECT_NE(in32.find("DisplayIcon    REG_SZ    \"C:\\Program Files\\WS Test\\ws.exe\""), std::string::npos) << in32;
  EXPECT_NE(in32.find("UninstallString    REG_SZ    C:\\Program Files\\WS Test\\unin.exe"), std::string::npos)
      << in32;
  EXPECT_NE(in32.find("DisplayVersion    REG_SZ    1.2.3"), std::string::npos) << in32;
  EXPECT_NE(in32.find("Publisher    REG_SZ     "), std::string::npos) << in32;
  EXPECT_NE(in32.find("ExePath    REG_SZ    \"C:\\Program Files\\WS Test\\ws.exe\""), std::string::npos) << in32;
  // A 32-bit installer writes into the 32-bit half only.
  const std::string in64 = runCaptured(L"reg.exe query \"" + key + L"\" /reg:64");
  EXPECT_EQ(in64.find("DisplayName"), std::string::npos) << in64;

  // Reading back gives the icon path without the quotes it was stored with.
  EXPECT_EQ(readInstalledIconPath(reg, kSoftId), L"C:\\Program Files\\WS Test\\ws.exe");
  EXPECT_EQ(readInstalledVersion(reg, kSoftId), L"1.2.3");
  HKEY sub;
  // Sub-keys two levels deep under the entry, so the deletion below must remove a whole tree.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallKeyBase) + L"\\" + kSoftId + L"\\a\\b").c_str(),
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  deleteUninstallEntry(reg, kSoftId);
  EXPECT_EQ(runCaptured(L"reg.exe query \"" + key + L"\" /reg:32").find("DisplayName"), std::string::npos);
  HKEY gone;
  // The entry can no longer be opened directly either.
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallKeyBase) + L"\\" + kSoftId).c_str(), 0,
                          KEY_READ, &gone), ERROR_SUCCESS);
}

TEST_F(RegistryOnWindows, UrlProtocolInTheSixtyFourBitView) {
  // /s lists sub-keys too. The protocol value is expected to hold the program path, and the open
  // command is expected to quote the program followed by "%1".
  registerUrlProtocol(reg, shell, kProtocol, L"URL:WS Test", L"C:\\WS Test\\ws.exe");
  const std::wstring key = std::wstring(L"HKCR\\") + kProtocol;
  const std::string in64 = runCaptured(L"reg.exe query \"" + key + L"\" /s /reg:64");
  EXPECT_NE(in64.find("URL Protocol    REG_SZ    C:\\WS Test\\ws.exe"), std::string::npos) << in64;
  EXPECT_NE(in64.find("REG_SZ    \"C:\\WS Test\\ws.exe\" \"%1\""), std::string::npos) << in64;
}

class AssociationOnWindows : public ::testing::Test {
protected:
  void TearDown() override {
    // Cleans the extension and class keys, the per-user classes copy, the Explorer record with its
    // UserChoice, and the test's startup value. Keys that are already missing are ignored.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".wstest");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"wstestFile");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\.wstest");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.wstest");
    HKEY run;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
      RegDeleteValueW(run, kSoftId);
      RegCloseKey(run);
    }
  }
  TWin32Registry reg;
  TWin32Shell shell;
};

TEST_F(AssociationOnWindows, AssociationAndStartupValueAsRegSeesThem) {
  // Expected: the extension's default value names the class, the open command quotes the program
  // and passes "%1", and UserChoice holds the class as Progid.
  registerFileAssociation(reg, shell, L".wstest", L"wstestFile", L"wstestFile", L"C:\\WS Test\\ws.exe", L"");
  const std::string ext = runCaptured(L"reg.exe query HKCR\\.wstest");
  EXPECT_NE(ext.find("REG_SZ    wstestFile"), std::string::npos) << ext;
  const std::string command = runCaptured(L"reg.exe query HKCR\\wstestFile\\shell\\open\\command");
  EXPECT_NE(command.find("REG_SZ    \"C:\\WS Test\\ws.exe\" \"%1\""), std::string::npos) << command;
  const std::string choice = runCaptured(
      L"reg.exe query HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.wstest\\UserChoice");
  EXPECT_NE(choice.find("Progid    REG_SZ    wstestFile"), std::string::npos) << choice;

  // Turning startup on stores the program quoted. Turning it off removes the value, so the query
  // then shows no REG_SZ, only reg.exe's error text.
  setRunAtStartup(reg, kSoftId, true, L"C:\\WS Test\\ws.exe");
  const std::wstring runQuery = std::wstring(L"reg.exe query HKCU\\") + kRunKey + L" /v " + kSoftId;
  const std::string added = runCaptured(runQuery);
  EXPECT_NE(added.find("REG_SZ    \"C:\\WS Test\\ws.exe\""), std::string::npos) << added;
  setRunAtStartup(reg, kSoftId, false, L"C:\\WS Test\\ws.exe");
  EXPECT_EQ(runCaptured(runQuery).find("REG_SZ"), std::string::npos);
}

// ---------------------------------------------------------------- links and files

class FilesOnWindows : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Every test works below this folder, whose name contains spaces.
    root = std::wstring(temp) + L"ws system test";
    files.forceDirectories(root);
  }
  void TearDown() override {
    // A process's current directory cannot be removed, and ReadOnlyFilesAndFolders moves it into
    // root, so it is moved out first.
    SetCurrentDirectoryW(testDir().c_str());
    deleteFolderTree(files, root);
  }
  // Creates the missing parent folders and writes a one-byte file. Attributes are set only
  // afterwards, so a read-only file can still be written. The path is returned for inline use.
  std::wstring makeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    files.forceDirectories(extractFileDir(path));
    const char data[] = "x";
    files.writeNewFile(path, {reinterpret_cast<const std::uint8_t*>(data), 1});
    SetFileAttributesW(path.c_str(), attributes);
    return path;
  }
  TWin32FileSystem files;
  TWin32Shell shell;
  TWin32Processes processes;
  std::wstring root;
};

struct TLinkParts {
  std::wstring path, arguments, workingDirectory, iconPath;
  // Stays -1 when the link cannot be loaded.
  int iconIndex = -1;
};

// Loads the .lnk through the shell's link object; the caller must have COM started. Any failure
// returns empty parts, which the tests' comparisons then reject. The buffer is cleared before each
// getter so a getter that writes nothing cannot hand on the previous field's text.
TLinkParts readLink(const std::wstring& linkPath) {
  TLinkParts parts;
  TComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.putVoid())))
    return parts;
  TComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.putVoid())) || FAILED(file->Load(linkPath.c_str(), STGM_READ)))
    return parts;
  wchar_t buffer[MAX_PATH] = {};
  link->GetPath(buffer, MAX_PATH, nullptr, 0);
  parts.path = buffer;
  buffer[0] = 0;
  link->GetArguments(buffer, MAX_PATH);
  parts.arguments = buffer;
  buffer[0] = 0;
  link->GetWorkingDirectory(buffer, MAX_PATH);
  parts.workingDirectory = buffer;
  buffer[0] = 0;
  link->GetIconLocation(buffer, MAX_PATH, &parts.iconIndex);
  parts.iconPath = buffer;
  return parts;
}

TEST_F(FilesOnWindows, LinksReadBackThroughTheShell) {
  // readLink creates COM objects, so the apartment lives for the whole test.
  TComApartment com;
  const std::wstring target = makeFile(root + L"\\app\\wsdemo.exe");
  makeFile(root + L"\\app\\default.ico");
  std::wstring desktopLink;
  // The link is named by the given display name and found after a forward slash in the returned
  // path. Its working directory is the target's folder with a trailing backslash. Its icon is the
  // default.ico made beside the target, at index 0.
  ASSERT_TRUE(createDesktopShortcut(shell, files, target, L"--from-test", L"WS Demo", &desktopLink));
  EXPECT_NE(desktopLink.find(L"/WS Demo.lnk"), std::wstring::npos);
  const TLinkParts desktop = readLink(desktopLink);
  EXPECT_TRUE(sameTextIgnoringCase(desktop.path, target)) << narrow(desktop.path);
  EXPECT_EQ(desktop.arguments, L"--from-test");
  EXPECT_TRUE(sameTextIgnoringCase(desktop.workingDirectory, root + L"\\app\\")) << narrow(desktop.workingDirectory);
  EXPECT_TRUE(sameTextIgnoringCase(desktop.iconPath, root + L"\\app\\default.ico")) << narrow(desktop.iconPath);
  EXPECT_EQ(desktop.iconIndex, 0);

  const std::wstring folder = L"WS System Test";
  // Given no arguments, the programs link is named after the target file without its extension
  // (wsdemo.lnk) and carries no arguments or icon path.
  ASSERT_TRUE(createProgramsShortcut(shell, files, target, folder, L""));
  const std::wstring programs = shell.folderPath(kCsidlPrograms) + L"\\" + folder;
  const TLinkParts started = readLink(programs + L"\\wsdemo.lnk");
  EXPECT_TRUE(sameTextIgnoringCase(started.path, target)) << narrow(started.path);
  EXPECT_EQ(started.arguments, L"");
  EXPECT_EQ(started.iconPath, L"");

  EXPECT_TRUE(deleteDesktopShortcut(shell, files, target, L"WS Demo"));
  EXPECT_FALSE(exists(desktopLink));
  EXPECT_TRUE(deleteProgramsShortcut(shell, files, target, folder, L""));
  EXPECT_FALSE(exists(programs + L"\\wsdemo.lnk"));
  // Deleting the link leaves its folder; the test removes the folder itself.
  EXPECT_TRUE(files.directoryExists(programs));  // the folder stays
  RemoveDirectoryW(programs.c_str());
  // A shortcut to a target that does not exist is not created.
  EXPECT_FALSE(createDesktopShortcut(shell, files, root + L"\\app\\missing.exe", L"", L""));
}

TEST_F(FilesOnWindows, ReadOnlyFilesAndFolders) {
  const std::wstring ro = makeFile(root + L"\\ro.txt", FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(deleteFileForced(files, ro));
  EXPECT_FALSE(exists(ro));

  // Read-only files at two depths, a dot file and an empty sub-folder.
  makeFile(root + L"\\data\\a.txt", FILE_ATTRIBUTE_READONLY);
  makeFile(root + L"\\data\\.settings");
  makeFile(root + L"\\data\\sub\\deep\\b.txt", FILE_ATTRIBUTE_READONLY);
  files.forceDirectories(root + L"\\data\\sub\\empty");
  // Set inside root so the test can check below that emptying leaves the current directory
  // unchanged.
  SetCurrentDirectoryW(root.c_str());
  // With false, the files directly inside go, the sub-folder tree stays, and the call reports
  // false. With true, the sub-folders go too and the call reports true. Both runs keep .settings.
  EXPECT_FALSE(deleteFolderContents(files, root + L"\\data", false));
  EXPECT_FALSE(exists(root + L"\\data\\a.txt"));
  EXPECT_TRUE(exists(root + L"\\data\\sub\\deep\\b.txt"));
  EXPECT_TRUE(deleteFolderContents(files, root + L"\\data", true));
  EXPECT_FALSE(exists(root + L"\\data\\sub"));
  EXPECT_TRUE(exists(root + L"\\data\\.settings"));
  EXPECT_TRUE(sameTextIgnoringCase(files.currentDirectory(), root));
}

TEST_F(FilesOnWindows, LinkedFolderIsUnlinkedNotEmptied) {
  const std::wstring precious = makeFile(root + L"\\elsewhere\\precious.txt");
  makeFile(root + L"\\data\\cache.bin");
  // Making a directory link may need a privilege the run lacks, so the test is skipped instead of
  // failed.
  if (!CreateSymbolicLinkW((root + L"\\data\\link").c_str(), (root + L"\\elsewhere").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no directory links here: error " << GetLastError();
  }
  if (!exists(root + L"\\data\\link\\precious.txt")) GTEST_SKIP() << "directory links are not followed here";
  // The link itself is removed, while the file it pointed at survives.
  EXPECT_TRUE(deleteFolderContents(files, root + L"\\data", true));
  EXPECT_FALSE(exists(root + L"\\data\\link"));
  EXPECT_TRUE(exists(precious));
}

// Links another program planted where the elevated program writes and
// deletes: a symbolic link and a hard link to files outside, a linked
// sub-folder and a data folder that is a link itself. On Windows the test
// makes them; under Wine, which makes no Windows links its programs can use,
// the test session plants Unix ones in WS_LINK_FIXTURE, which Wine shows
// through the final path (and, for folders, the reparse flag by name).
TEST_F(FilesOnWindows, NothingIsWrittenOrDeletedThroughAPlantedLink) {
  const char* fixture = std::getenv("WS_LINK_FIXTURE");
  if (!fixture) GTEST_SKIP() << "no link fixture";
  // Widened byte by byte, which converts plain ASCII paths only.
  const std::wstring base(fixture, fixture + std::strlen(fixture));
  const std::wstring outside = base + L"\\outside", data = base + L"\\data";
  for (const wchar_t* name : {L"\\data\\victim.lnk", L"\\data\\sub", L"\\data\\hard.txt", L"\\datalink"}) {
    // Diagnostics only, with no expectations. With access 0 the entry opens for its attributes.
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself instead of its target, and
    // FILE_FLAG_BACKUP_SEMANTICS allows folders to be opened.
    const HANDLE h = CreateFileW((base + name).c_str(), 0, 7, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    wchar_t finalPath[1024] = {};
    BY_HANDLE_FILE_INFORMATION info{};
    // Aligned for reading as FILE_NAME_INFO. Zeroed, so when the open fails the name length is
    // zero and an empty name is printed.
    alignas(8) wchar_t nameBuffer[1024] = {};
    const auto* nameInfo = reinterpret_cast<const FILE_NAME_INFO*>(nameBuffer);
    if (h != INVALID_HANDLE_VALUE) {
      GetFinalPathNameByHandleW(h, finalPath, 1024, 0);
      GetFileInformationByHandle(h, &info);
      GetFileInformationByHandleEx(h, FileNameInfo, nameBuffer, sizeof nameBuffer);
      CloseHandle(h);
    }
    std::cout << "[ note ] " << narrow(name) << ": by name 0x" << std::hex << GetFileAttributesW((base + name).c_str())
              << ", by handle 0x" << info.dwFileAttributes << std::dec << ", links " << info.nNumberOfLinks
              << ", final path " << narrow(finalPath) << ", name "
              << narrow(std::wstring(nameInfo->FileName, nameInfo->FileNameLength / sizeof(wchar_t))) << std::endl;
  }
  const std::uint8_t bytes[] = {'l', 'o', 'g'};
  // Each write, copy or removal that would reach outside through a planted link is refused. The
  // two writes get their own error codes, the copy onto victim.lnk fails, and victim.lnk is not
  // reported removed.
  EXPECT_EQ(files.writeNewFile(base + L"\\log.txt", bytes), kErrorThroughLink);
  EXPECT_EQ(files.writeNewFile(data + L"\\hard.txt", bytes), kErrorHardLinked);
  EXPECT_FALSE(files.copyFile(data + L"\\own.txt", data + L"\\victim.lnk", false));
  EXPECT_NE(files.remove(data + L"\\victim.lnk", false), TRemoval::Removed);

  std::wstring note;
  // The data folder that is itself a link is not entered; a note saying so is left instead.
  deleteFolderContents(files, base + L"\\datalink", true, &note);
  EXPECT_NE(note, L"") << "the data folder that is a link is not entered";
  std::cout << "[ note ] a data folder that is a link: " << narrow(note) << std::endl;
  note.clear();
  // The hard-linked file is kept, so the call reports false, while the folder's own file is
  // removed.
  EXPECT_FALSE(deleteFolderContents(files, data, true, &note)) << "the hard-linked file stays";
  EXPECT_FALSE(exists(data + L"\\own.txt"));
  EXPECT_TRUE(exists(data + L"\\hard.txt"));

  // The files outside still hold the contents the fixture gave them.
  EXPECT_EQ(test::readWholeFile(outside + L"\\victim.txt"), "precious\n");
  EXPECT_EQ(test::readWholeFile(outside + L"\\sub\\deep.txt"), "deep\n");
  EXPECT_EQ(test::readWholeFile(outside + L"\\hard-victim.txt"), "shared\n");
}

// The access lists are made with the system's own calls. Wine keeps none (it
// maps them to Unix modes and reads back lists made from those), so here the
// calls must succeed and what is read back must be an access list the
// program can judge; which accounts it names is Windows' business.
TEST_F(FilesOnWindows, AccessListsAreSetAndReadBack) {
  const std::wstring account = files.accountSid();
  // A string SID starts with "S-1-".
  EXPECT_TRUE(account.rfind(L"S-1-", 0) == 0) << narrow(account);
  const std::wstring made = root + L"\\protected";
  ASSERT_TRUE(files.createDirectoryWithAccess(made, kProtectedFolderAccess));
  // A folder that already exists is not created again, so the second call fails.
  EXPECT_FALSE(files.createDirectoryWithAccess(made, kProtectedFolderAccess)) << "made new only";
  makeFile(made + L"\\inside.txt");
  EXPECT_TRUE(files.setFolderAccess(made, kProtectedFolderAccess));
  const std::wstring sddl = files.folderAccess(made);
  std::cout << "[ note ] asked for " << narrow(kProtectedFolderAccess) << ", read back " << narrow(sddl) << std::endl;
  // The folder's access list is read back and parsed. Others must not be able to write to it.
  const auto list = parseAccessList(sddl);
  ASSERT_TRUE(list) << narrow(sddl);
  EXPECT_FALSE(othersCanWrite(*list, account));
  // A missing folder reads back as an empty string.
  EXPECT_EQ(files.folderAccess(root + L"\\missing"), L"");
}

TEST_F(FilesOnWindows, ScheduledDeletionWaitsForTheFileToBeReleased) {
  const std::wstring victim = makeFile(root + L"\\held.exe");
  // The file is opened without FILE_SHARE_DELETE, so it cannot be deleted while the handle is
  // open.
  const HANDLE held = CreateFileW(victim.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  TWin32SystemFolders folders;
  // The script goes into a folder of its own below the Windows folder's Temp.
  const std::wstring temp = folders.specialFolder(kCsidlWindows) + L"\\Temp\\";
  // Lists the .bat files in each ws* folder below that Temp folder.
  const auto scripts = [&] {
    std::vector<std::wstring> found;
    std::vector<TDirEntry> dirs;
    files.listDirectory(temp + L"ws*", dirs);
    for (const auto& d : dirs) {
      std::vector<TDirEntry> inside;
      files.listDirectory(temp + d.name + L"\\*.bat", inside);
      for (const auto& f : inside) found.push_back(temp + d.name + L"\\" + f.name);
    }
    return found;
  };
  // Counted before and after scheduling: exactly one new script must appear.
  const auto before = scripts();
  scheduleFileDeletion(files, processes, folders, victim);
  const auto after = scripts();
  // The file must still exist 300 ms later, while it is held.
  Sleep(300);
  EXPECT_TRUE(exists(victim));  // still held
  CloseHandle(held);
  // Once the handle is released, the file goes within 30 s, and then the script count drops back.
  EXPECT_TRUE(waitUntil([&] { return !exists(victim); }, 30000));
  // The script removes itself once the file is gone.
  EXPECT_TRUE(waitUntil([&] { return scripts().size() <= before.size(); }, 30000));
  EXPECT_EQ(after.size(), before.size() + 1);
}

// ---------------------------------------------------------------- processes

std::wstring recordPath(const std::wstring& name) { return testDir() + L"record-" + name + L".txt"; }
// The probe leaves record-<name>.txt when it starts and record-<name>.done when it finishes, both
// beside the test program.
std::wstring donePath(const std::wstring& name) { return testDir() + L"record-" + name + L".done"; }

// Both files are cleared so that files left by an earlier run cannot satisfy the checks.
void forgetRecord(const std::wstring& name) {
  DeleteFileW(recordPath(name).c_str());
  DeleteFileW(donePath(name).c_str());
}

TEST(ProcessesOnWindows, StartProgramWithNameGivesCommandLineAndFolder) {
  TWin32Processes processes;
  TStartedProcesses started;
  forgetRecord(L"named");
  const auto handle = startProgramWithName(processes, probePath(), L"named", L"");
  ASSERT_NE(handle, 0);
  // The handle comes back as an integer; as a HANDLE it is waited for and, through started,
  // closed.
  started.add(reinterpret_cast<HANDLE>(handle));
  ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 30000), WAIT_OBJECT_0);
  const std::string record = test::readWholeFile(recordPath(L"named"));
  // The record holds the probe's command line, then its working folder. For a probe at
  // C:\t\ws_probe.exe it is "\"C:\t\ws_probe.exe\" \"named\" \nC:\t\n". The empty last argument
  // leaves the space before the line break.
  EXPECT_EQ(record, narrow(L"\"" + probePath() + L"\" \"named\" \n" + stripTrailingBackslash(testDir()) + L"\n"));
  forgetRecord(L"named");
}

// Through the system's cmd.exe by its full path; the script's folder may hold
// what cmd would otherwise read as its own syntax.
TEST(ProcessesOnWindows, HiddenScriptIsWaitedFor) {
  TWin32Processes processes;
  TWin32FileSystem files;
  TWin32SystemFolders folders;
  // The script runs once from Temp and once from a folder whose name holds (x86), &, ^ and @.
  for (const wchar_t* folderName : {L"", L"ws (x86) & a ^ b @c\\"}) {
    SCOPED_TRACE(narrow(folderName));
    forgetRecord(L"batch");
    const std::wstring folder = files.tempPath() + folderName;
    files.forceDirectories(folder);
    const std::wstring script = folder + L"ws_wait_test.bat";
    // The probe sleeps 3000 ms, so the wait must take at least 2.9 s and end with the done file
    // present.
    const std::string text = "@echo off\r\n\"" + narrow(probePath()) + "\" batch sleep 3000\r\n";
    files.writeNewFile(script, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    const auto begin = Clock::now();
    runCommandHiddenAndWait(processes, getSystemDir(folders), script);
    const auto seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_TRUE(exists(donePath(L"batch")));
    EXPECT_GE(seconds, 2.9);
    DeleteFileW(script.c_str());
    // Only the sub-folder is removed; Temp itself stays.
    if (*folderName) RemoveDirectoryW(folder.c_str());
    forgetRecord(L"batch");
  }
}

// A command that outlives its limit is left running; meanwhile the caller's
// messages are handled as they arrive.
TEST(ProcessesOnWindows, HiddenCommandWaitedForAtMostItsLimit) {
  TWin32FileSystem files;
  TWin32Processes processes;
  TWin32SystemFolders folders;
  forgetRecord(L"limit");
  const std::wstring script = files.tempPath() + L"ws_limit_test.bat";
  const std::string text = "@echo off\r\n\"" + narrow(probePath()) + "\" limit sleep 30000\r\n";
  files.writeNewFile(script, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  // A message is posted before waiting, so the pump has something to handle.
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  int pumps = 0;
  const auto begin = Clock::now();
  // The limit is 2000 ms against the probe's 30 s sleep. The run must report a timeout after at
  // least 1.9 s and well under 15 s, and the pump must run at least once, draining every message.
  const TScriptRun run = runCommandHiddenAndWait(processes, getSystemDir(folders), script, 2000, [&] {
    ++pumps;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  });
  const auto seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  EXPECT_TRUE(run.timedOut);
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 15.0);
  EXPECT_GE(pumps, 1);
  EXPECT_FALSE(exists(donePath(L"limit"))) << "still running";
  // The probe left running is killed by name; the name in changed case still matches.
  killProcessesByName(processes, L"WS_PROBE.exe");
  DeleteFileW(script.c_str());
  forgetRecord(L"limit");
}

TEST(ProcessesOnWindows, KillEndsEveryCopyWithExitCodeOne) {
  TWin32Processes processes;
  TStartedProcesses started;
  const HANDLE a = started.start(L"\"" + probePath() + L"\" kill-a sleep 60000");
  const HANDLE b = started.start(L"\"" + probePath() + L"\" kill-b sleep 60000");
  ASSERT_TRUE(a && b);
  // Both records must exist before the kill, so both copies are running.
  ASSERT_TRUE(waitUntil([] { return exists(recordPath(L"kill-a")) && exists(recordPath(L"kill-b")); }, 30000));
  EXPECT_TRUE(killProcessesByName(processes, L"WS_PROBE.exe"));
  ASSERT_EQ(WaitForSingleObject(a, 10000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(b, 10000), WAIT_OBJECT_0);
  DWORD codeA = 0, codeB = 0;
  GetExitCodeProcess(a, &codeA);
  GetExitCodeProcess(b, &codeB);
  EXPECT_EQ(codeA, 1u);
  EXPECT_EQ(codeB, 1u);
  // A second kill with nothing left to end still reports true.
  EXPECT_TRUE(killProcessesByName(processes, L"ws_probe.exe"));  // none left
  forgetRecord(L"kill-a");
  forgetRecord(L"kill-b");
}

TEST(ProcessesOnWindows, TokenLaunches) {
  TWin32Processes processes;
  TStartedProcesses started;
  forgetRecord(L"own-token");
  // The last argument waits for the probe, so the result is its exit code.
  const auto own = launchWithOwnToken(processes, L"\"" + probePath() + L"\" own-token", false, L"", true);
  EXPECT_EQ(own, 0);  // waited: the probe's exit code
  EXPECT_TRUE(exists(donePath(L"own-token")));
  forgetRecord(L"own-token");

  forgetRecord(L"desktop");
  const TProcessHandle shell = findDesktopShell(processes);
  const bool shellRuns = shell != 0;
  // Only whether a desktop shell runs matters, so its handle is closed at once.
  if (shell) processes.closeHandle(shell);
  std::cout << "desktop shell running: " << shellRuns << "\n";
  long error = -1;
  const auto handle = launchAsDesktopUser(processes, L"\"" + probePath() + L"\" desktop", true, L"", false, error);
  // With a desktop shell, the launch must give a handle, error 0 and a finished probe. Without
  // one, it must give a null handle and a non-zero error.
  if (shellRuns) {
    ASSERT_NE(handle, 0) << error;
    started.add(reinterpret_cast<HANDLE>(handle));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(waitUntil([] { return exists(donePath(L"desktop")); }, 30000));
  } else {
    EXPECT_EQ(handle, 0);
    EXPECT_NE(error, 0);
  }
  forgetRecord(L"desktop");
}

// ---------------------------------------------------------------- services

constexpr wchar_t kServiceName[] = L"WsSystemTestService";

// The program path and start type the service manager holds for the service.
std::wstring configuredProgram(const wchar_t* name, DWORD* startType = nullptr) {
  // The first query, with no buffer, only learns the size needed; the second fills a buffer of
  // that size. A missing service gives an empty path, and the start type is left as the caller set
  // it.
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  const SC_HANDLE service = manager ? OpenServiceW(manager, name, SERVICE_QUERY_CONFIG) : nullptr;
  std::wstring path;
  if (service) {
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<std::uint8_t> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (needed && QueryServiceConfigW(service, config, needed, &needed)) {
      path = config->lpBinaryPathName;
      if (startType) *startType = config->dwStartType;
    }
    CloseServiceHandle(service);
  }
  if (manager) CloseServiceHandle(manager);
  return path;
}

class ServicesOnWindows : public ::testing::Test {
protected:
  void TearDown() override {
    // Whatever the test left: stopped without waiting and deleted.
    removeService(scm, kServiceName);
  }
  TWin32ServiceControl scm;
};

TEST_F(ServicesOnWindows, CreatedStartedStoppedAndRemoved) {
  const std::wstring program = testDir() + L"ws_test_service.exe";
  ASSERT_TRUE(createAutoStartService(scm, kServiceName, L"WS System Test Service", program));
  EXPECT_TRUE(serviceExists(scm, kServiceName));
  // A second create succeeds but keeps the first configuration. The program path stays quoted:
  // C:\t\ws_test_service.exe is held as "\"C:\t\ws_test_service.exe\"".
  EXPECT_TRUE(createAutoStartService(scm, kServiceName, L"Other", L"C:\\other.exe"));  // left as it is
  EXPECT_EQ(configuredProgram(kServiceName), L"\"" + program + L"\"") << "quoted, and it still starts";

  EXPECT_TRUE(startServiceAuto(scm, kServiceName));
  // Polls the service's state through the service-control object until it reports Running.
  ASSERT_TRUE(waitUntil([&] {
    auto manager = scm.openManager(L"", kScManagerConnect);
    auto service = manager ? manager->open(kServiceName, kServiceQueryStatus) : nullptr;
    TServiceState state{};
    return service && service->queryState(state) && state == TServiceState::Running;
  }, 30000));

  const auto begin = Clock::now();
  EXPECT_TRUE(stopServiceAndWait(scm, kServiceName));
  const auto seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  EXPECT_GE(seconds, 1.9);  // it reports stop-pending for about 1.5 s, polled once a second
  EXPECT_LT(seconds, 10.0);
  // A service that is not running reports false at once.
  EXPECT_FALSE(stopServiceAndWait(scm, kServiceName));  // not running: no waiting

  removeService(scm, kServiceName);
  // Removal can take effect later, so the test waits; removing a service that is already gone must
  // not throw.
  EXPECT_TRUE(waitUntil([&] { return !serviceExists(scm, kServiceName); }, 10000));
  EXPECT_NO_THROW(removeService(scm, kServiceName));
}

TEST_F(ServicesOnWindows, ProgramThatCannotStart) {
  // With its program missing, the service does not start, yet it stays registered with auto start.
  ASSERT_TRUE(createAutoStartService(scm, kServiceName, L"WS System Test Service", testDir() + L"missing.exe"));
  EXPECT_FALSE(startServiceAuto(scm, kServiceName));
  EXPECT_TRUE(serviceExists(scm, kServiceName));
  DWORD startType = 0;
  configuredProgram(kServiceName, &startType);
  EXPECT_EQ(startType, static_cast<DWORD>(SERVICE_AUTO_START));
}

// ---------------------------------------------------------------- firewall

TEST(FirewallOnWindows, RuleForAProgram) {
  TWin32Firewall firewall;
  TComApartment com;
  const std::wstring program = testDir() + L"ws_probe.exe";
  try {
    // Adding the rule twice must not throw; an EAppError fails the test with its message.
    allowProgramThroughFirewall(firewall, program);
    allowProgramThroughFirewall(firewall, program);
  } catch (const EAppError& e) {
    FAIL() << narrow(e.message());
  }
  TComPtr<INetFwPolicy2> policy;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                         policy.putVoid())));
  TComPtr<INetFwRules> rules;
  ASSERT_TRUE(SUCCEEDED(policy->get_Rules(rules.put())));
  TComPtr<INetFwRule> rule;
  // The rule is looked up by the program's file name.
  const HRESULT found = rules->Item(TBStr(L"ws_probe.exe").get(), rule.put());
  if (FAILED(found)) {
    // Wine's rule collection cannot look rules up (E_NOTIMPL): only the absence of errors shows.
    std::cout << "firewall rules cannot be read back here: 0x" << std::hex << static_cast<unsigned>(found) << std::dec
              << "\n";
    return;
  }
  long protocol = 0;
  NET_FW_RULE_DIRECTION direction{};
  NET_FW_ACTION action{};
  long profiles = 0;
  rule->get_Protocol(&protocol);
  rule->get_Direction(&direction);
  rule->get_Action(&action);
  rule->get_Profiles(&profiles);
  EXPECT_EQ(protocol, 256);
  EXPECT_EQ(direction, NET_FW_RULE_DIR_OUT);
  EXPECT_EQ(action, NET_FW_ACTION_ALLOW);
  EXPECT_EQ(profiles, 6);
  // The rule is removed only when it could be looked up.
  rules->Remove(TBStr(L"ws_probe.exe").get());
}

}  // namespace
}  // namespace ws
