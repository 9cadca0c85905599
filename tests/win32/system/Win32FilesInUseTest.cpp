// Files in use on the real system: what can be moved aside while another
// program holds it, what is left for the next restart, the programs that
// hold a folder and Restart Manager's session.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/Folders.h"
#include "common/TextHelpers.h"
#include "system/FilesInUse.h"
#include "system/Win32System.h"

namespace ws {
namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingRenames[] = L"PendingFileRenameOperations";

std::wstring testDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return extractFileDir(path);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void writeFile(const std::wstring& path, const std::string& bytes) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// The names PendingFileRenameOperations holds, source and target in turn.
std::vector<std::wstring> pendingRenames() {
  HKEY key;
  std::vector<std::wstring> names;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return names;
  DWORD size = 0;
  if (RegQueryValueExW(key, kPendingRenames, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key, kPendingRenames, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size / sizeof(wchar_t));
    // The list's own end: one more NUL after the last name's.
    if (data.size() >= 2 && data[data.size() - 1] == L'\0' && data[data.size() - 2] == L'\0') data.pop_back();
    // Pairs of NUL-ended names; an empty target stays an empty name.
    std::size_t start = 0;
    while (start < data.size()) {
      const auto end = data.find(L'\0', start);
      names.push_back(data.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
  }
  RegCloseKey(key);
  return names;
}

class FilesInUseOnWindows : public ::testing::Test {
protected:
  void SetUp() override {
    dir = testDir() + L"in-use-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
  }
  void TearDown() override {
    for (const auto* name : {L"a.txt", L"b.txt", L"ro.txt", L"ro2.txt", L"prog.exe", L"prog2.exe", L"c.txt", L"d.txt"}) {
      SetFileAttributesW((dir + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((dir + L"\\" + name).c_str());
    }
    RemoveDirectoryW(dir.c_str());
  }
  std::wstring dir;
  TWin32FileSystem files;
  TWin32Processes processes;
};

// A file another program holds open without sharing its deletion cannot be
// moved; once it is let go it can, read-only or not, and a running program's
// file moves while it runs.
TEST_F(FilesInUseOnWindows, MovedAsideUnlessHeldWithoutSharing) {
  const std::wstring a = dir + L"\\a.txt", b = dir + L"\\b.txt";
  writeFile(a, "held");
  const HANDLE held = CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(files.moveFile(a, b));
  EXPECT_TRUE(exists(a));
  CloseHandle(held);
  EXPECT_TRUE(files.moveFile(a, b));
  EXPECT_FALSE(exists(a));
  EXPECT_FALSE(files.moveFile(dir + L"\\missing.txt", a));

  const std::wstring ro = dir + L"\\ro.txt";
  writeFile(ro, "read-only");
  SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_READONLY);
  std::uint32_t attributes = 0;
  ASSERT_TRUE(files.readAttributes(ro, attributes));
  EXPECT_TRUE(attributes & kFileAttributeReadOnly);
  EXPECT_TRUE(files.moveFile(ro, dir + L"\\ro2.txt"));
  EXPECT_FALSE(files.readAttributes(ro, attributes));
  EXPECT_FALSE(files.moveFile(dir + L"\\ro2.txt", b)) << "never onto an existing name";

  const std::wstring program = dir + L"\\prog.exe";
  ASSERT_TRUE(CopyFileW((testDir() + L"ws_probe.exe").c_str(), program.c_str(), FALSE));
  std::wstring commandLine = quoted(program) + L" inuse sleep 20000";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  Sleep(300);
  EXPECT_TRUE(sameTextIgnoringCase(processes.imagePath(pi.dwProcessId), program)) << wideToUtf8(processes.imagePath(pi.dwProcessId));
  EXPECT_FALSE(processes.askToClose(pi.dwProcessId)) << "it has no window";
  EXPECT_FALSE(DeleteFileW(program.c_str())) << "a running program's file is not deleted";
  EXPECT_TRUE(files.moveFile(program, dir + L"\\prog2.exe")) << "but it moves";
  EXPECT_FALSE(processes.waitForExitWithin(reinterpret_cast<TProcessHandle>(pi.hProcess), 50));
  TerminateProcess(pi.hProcess, 1);
  EXPECT_TRUE(processes.waitForExitWithin(reinterpret_cast<TProcessHandle>(pi.hProcess), 5000));
  CloseHandle(pi.hProcess);
}

// The system keeps the moves for the next restart in the registry, in order.
TEST_F(FilesInUseOnWindows, LeftForTheNextRestart) {
  const auto before = pendingRenames();
  const std::wstring c = dir + L"\\c.txt", d = dir + L"\\d.txt";
  writeFile(c, "new");
  writeFile(d, "old");
  ASSERT_TRUE(files.moveAfterRestart(c, d));
  ASSERT_TRUE(files.moveAfterRestart(dir, L""));
  const auto after = pendingRenames();
  ASSERT_EQ(after.size(), before.size() + 4);
  EXPECT_TRUE(upperCase(after[before.size()]).ends_with(upperCase(c)));
  EXPECT_TRUE(after[before.size() + 1].starts_with(L"!")) << "replacing what is there";
  EXPECT_TRUE(upperCase(after[before.size() + 1]).ends_with(upperCase(d)));
  EXPECT_TRUE(upperCase(after[before.size() + 2]).ends_with(upperCase(dir)));
  EXPECT_EQ(after[before.size() + 3], L"") << "deleted";
  // Nothing of the test for a restart of this prefix.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  if (before.empty()) {
    RegDeleteValueW(key, kPendingRenames);
  } else {
    std::wstring data;
    for (const auto& n : before) data += n + L'\0';
    RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

// Restart Manager comes from the system folder; a session takes the files
// and answers (under Wine it tells of nobody, which is why the programs that
// lie in the folder are looked for too).
TEST_F(FilesInUseOnWindows, RestartManagerSession) {
  const auto rm = makePlatformRestartManager();
  ASSERT_TRUE(rm);
  auto session = rm->startSession();
  ASSERT_TRUE(session);
  const std::wstring a = dir + L"\\a.txt";
  writeFile(a, "x");
  EXPECT_TRUE(session->registerFiles({a}));
  const auto holders = session->holders();
  ASSERT_TRUE(holders);
  for (const auto& h : *holders) EXPECT_NE(h.pid, GetCurrentProcessId());
}

}  // namespace
}  // namespace ws
