// The extraction against the real Windows file system and message queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <winioctl.h>

#include <cstdlib>
#include <functional>

#include "package/PackageExtract.h"
#include "package/Win32PackageAdapters.h"
#include "system/ShellFiles.h"
#include "system/Win32System.h"

namespace ws {
namespace {

// Appends the low 16 bits of v as two bytes, low byte first, the order every ZIP field uses;
// 0x0800 becomes the bytes 0x00, 0x08.
void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// Four bytes, low half first through two put16 calls, so the signature 0x04034B50 is written as 50
// 4B 03 04.
void put32(std::string& s, unsigned v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, starting from all ones and inverted at
// the end; the result goes into both headers of an entry.
unsigned crcOf(const std::string& data) {
  unsigned crc = 0xFFFFFFFF;
  for (const char ch : data) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

// name is the archive name (UTF-8, '/' between parts, a trailing '/' for a folder); attributes go
// into the external attributes field as Windows attribute bits (0x01 read-only, 0x02 hidden, 0x04
// system, 0x10 folder, 0x20 archive).
struct TEntry {
  std::string name, data;
  unsigned attributes;
};

// A stored, unencrypted archive: enough to exercise the file system side.
std::string buildZip(const std::vector<TEntry>& entries) {
  std::string archive, central;
  for (const TEntry& e : entries) {
    // Taken before the local header is written so the central directory record can point back at
    // it.
    const unsigned offset = static_cast<unsigned>(archive.size());
    // Local header: signature, version needed 20, flags, method 0 (stored), then one 32-bit zero
    // covering both time and date, CRC, and equal compressed and uncompressed sizes because
    // nothing is compressed.
    put32(archive, 0x04034B50);
    put16(archive, 20);
    // Flag bit 11 marks the name as UTF-8; without it the extractor would pass the name through
    // its OEM conversion and the Chinese name would not come out as U+4E2D U+6587.
    put16(archive, 0x0800);
    put16(archive, 0);
    put32(archive, 0);
    put32(archive, crcOf(e.data));
    put32(archive, static_cast<unsigned>(e.data.size()));
    put32(archive, static_cast<unsigned>(e.data.size()));
    put16(archive, static_cast<unsigned>(e.name.size()));
    put16(archive, 0);
    archive += e.name + e.data;
    // Central record: version made by 20, whose high byte 0 marks a DOS host so the low byte of
    // the external attributes reads as DOS attribute bits.
    put32(central, 0x02014B50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, 0);
    put32(central, 0);
    put32(central, crcOf(e.data));
    put32(central, static_cast<unsigned>(e.data.size()));
    put32(central, static_cast<unsigned>(e.data.size()));
    put16(central, static_cast<unsigned>(e.name.size()));
    // One 32-bit zero for the extra field length and comment length together; the next one covers
    // the disk number and internal attributes.
    put32(central, 0);
    put32(central, 0);
    put32(central, e.attributes);
    put32(central, offset);
    central += e.name;
  }
  // The central directory starts where the local records end, so the offset is the size before it
  // is appended.
  const unsigned dirOffset = static_cast<unsigned>(archive.size());
  archive += central;
  // End of central directory: signature, one 32-bit zero for both disk numbers, the entry count
  // twice, directory size and offset, and no comment. No ZIP64 records are written, so counts must
  // stay below 65,536; the 25,000 entries of ManyFoldersComeOutWhole fit.
  put32(archive, 0x06054B50);
  put32(archive, 0);
  put16(archive, static_cast<unsigned>(entries.size()));
  put16(archive, static_cast<unsigned>(entries.size()));
  put32(archive, static_cast<unsigned>(central.size()));
  put32(archive, dirOffset);
  put16(archive, 0);
  return archive;
}

class Win32Package : public ::testing::Test {
protected:
  // The process id in the folder name keeps separate test processes apart. out_ is only named
  // here, not created, which EscapingNamesStayOutside depends on when it expects no destination
  // folder at all.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"pkgtest" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root_.c_str(), nullptr);
    archive_ = root_ + L"\\package.zip";
    out_ = root_ + L"\\out";
  }
  void TearDown() override {
    // longPath is needed because several tests leave paths past MAX_PATH behind.
    removeTree(longPath(root_));
  }
  // Our own folder, read-only files included.
  static void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(path);
        else DeleteFileW(path.c_str());
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
  }
  void writeArchive(const std::vector<TEntry>& entries) {
    const std::string bytes = buildZip(entries);
    HANDLE h = CreateFileW(archive_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // ASSERT_NE in a void helper ends only this helper, not the test that called it.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
  }
  // Returns "<missing>" when the file cannot be opened, folders included. Reads at most 64 KiB in
  // one call, enough for the contents these tests write.
  static std::string readFile(const std::wstring& path) {
    HANDLE h = CreateFileW(longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string data(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(h);
    data.resize(got);
    return data;
  }
  bool extract() { return extractPackage(archive_, out_, L"415263", nullptr); }
  // With the failures as told, "entry: cause" each, and the progress seen.
  bool extractTelling(std::vector<std::wstring>& failures, const TTotalPercentDone& progress = nullptr) {
    TWin32PackageFileSystem files;
    TWin32MessageDispatcher messages;
    TExtractServices services{files, messages, oemToWide};
    services.threads = availableCores();
    services.nameKey = upperCaseName;
    services.failed = [&failures](const std::wstring& entry, TExtractFailure failure) {
      failures.push_back(entry + L": " + extractFailureText(failure));
    };
    return extractPackage(archive_, out_, L"415263", progress, services);
  }
  void writeFile(const std::wstring& path, const std::string& data) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
    CloseHandle(h);
  }

  std::wstring root_, archive_, out_;
};

TEST_F(Win32Package, ExtractsTreeWithAttributesAndUtf8Names) {
  writeArchive({{"dir/", "", 0x10},
                {"dir/sub/file.txt", "content", 0x20},
                {"hidden.txt", "h", 0x02 | 0x20},
                {"readonly.txt", "r", 0x01},
                {"\xE4\xB8\xAD\xE6\x96\x87.txt", "chinese", 0x20}});
  ASSERT_TRUE(extract());
  EXPECT_EQ(readFile(out_ + L"\\dir\\sub\\file.txt"), "content");
  EXPECT_EQ(readFile(out_ + L"\\\x4E2D\x6587.txt"), "chinese");
  EXPECT_TRUE(GetFileAttributesW((out_ + L"\\hidden.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(GetFileAttributesW((out_ + L"\\readonly.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(GetFileAttributesW((out_ + L"\\dir").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Win32Package, ReplacesHiddenAndSystemFiles) {
  writeArchive({{"hidden.txt", "new hidden", 0x02}, {"system.txt", "new system", 0x04}, {"plain.txt", "new plain", 0}});
  ASSERT_TRUE(extract());  // first pass creates them
  writeArchive({{"hidden.txt", "second", 0x02}, {"system.txt", "second", 0x04}, {"plain.txt", "second", 0}});
  EXPECT_TRUE(extract());
  for (const wchar_t* name : {L"hidden.txt", L"system.txt", L"plain.txt"})
    EXPECT_EQ(readFile(out_ + L"\\" + name), "second");
}

// A file of the package that cannot be written fails the package, named in
// the failures; the file in the way keeps its content.
TEST_F(Win32Package, TargetThatCannotBeWrittenFailsThePackage) {
  const struct {
    const char* what;
    std::function<HANDLE(const std::wstring& path)> block;  // gives a handle to close afterwards, or null
    const char* left;                                       // what the target holds afterwards
  } cases[] = {
      {"read-only", [](const std::wstring& path) -> HANDLE {
         SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
         return nullptr;
       }, "old"},
      {"open without sharing", [](const std::wstring& path) {
         return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
       }, "old"},
      {"a folder in the way", [](const std::wstring& path) -> HANDLE {
         DeleteFileW(path.c_str());
         CreateDirectoryW(path.c_str(), nullptr);
         CreateDirectoryW((path + L"\\inner").c_str(), nullptr);
         return nullptr;
       }, "<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty destination with only the old app.dll in it.
    removeTree(longPath(out_));
    CreateDirectoryW(out_.c_str(), nullptr);
    const std::wstring target = out_ + L"\\app.dll";
    writeFile(target, "old");
    const HANDLE held = c.block(target);
    writeArchive({{"app.dll", "new", 0}});
    std::vector<std::wstring> failures;
    EXPECT_FALSE(extractTelling(failures));
    // Closing before readFile matters: the "open without sharing" handle was opened with no
    // sharing, so readFile's own open would fail and show "<missing>" instead of "old".
    if (held && held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(failures, std::vector<std::wstring>{L"app.dll: " + extractFailureText(TExtractFailure::Unwritable)});
    EXPECT_EQ(readFile(target), c.left);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(Win32Package, WritesPathsLongerThanMaxPath) {
  std::string name;
  // Each part is 26 letters plus one or two digits plus '/': ten of 28 and two of 29 characters
  // make 338, and "file.txt" brings the name to 346.
  for (int i = 0; i < 12; ++i) name += "a-rather-long-folder-name-" + std::to_string(i) + "/";
  name += "file.txt";
  ASSERT_GT(name.size(), 300u);
  writeArchive({{name, "deep", 0}});
  ASSERT_TRUE(extract());
  // The name is all ASCII, so widening byte by byte gives the same text.
  std::wstring wide(name.begin(), name.end());
  for (auto& c : wide)
    if (c == L'/') c = L'\\';
  EXPECT_EQ(readFile(out_ + L"\\" + wide), "deep");
}

// Refused names fail the package before anything is written.
TEST_F(Win32Package, EscapingNamesStayOutside) {
  // A parent step with '/', a drive-absolute name and a parent step with '\\' are refused; ok.txt
  // is acceptable but must not be written either.
  writeArchive({{"../escaped.txt", "x", 0}, {"C:/escaped.txt", "x", 0}, {"..\\escaped.txt", "x", 0}, {"ok.txt", "ok", 0}});
  std::vector<std::wstring> failures;
  EXPECT_FALSE(extractTelling(failures));
  // One failure for each refused name, none for ok.txt.
  EXPECT_EQ(failures.size(), 3u);
  EXPECT_EQ(readFile(root_ + L"\\escaped.txt"), "<missing>");
  EXPECT_EQ(readFile(L"C:\\escaped.txt"), "<missing>");
  // Not even the destination folder exists, so nothing was written before the names were checked.
  EXPECT_EQ(GetFileAttributesW(out_.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Two entries for one name in different letter case, on as many threads as
// there are cores: the later one wins, as on one thread.
TEST_F(Win32Package, SameNameInAnotherCaseKeepsTheArchiveOrder) {
  std::vector<TEntry> entries;
  // Forty 5,000-byte files come first to keep all the worker threads busy, so the two entries that
  // differ only in case may land on different threads.
  for (int i = 0; i < 40; ++i) entries.push_back({"f" + std::to_string(i) + ".txt", std::string(5000, 'f'), 0});
  entries.push_back({"Dir/Name.txt", "first", 0});
  entries.push_back({"dir/NAME.TXT", "second", 0});
  writeArchive(entries);
  ASSERT_TRUE(extract());
  // The file system finds the file whatever the case, so the content alone shows which entry won.
  EXPECT_EQ(readFile(out_ + L"\\dir\\name.txt"), "second");
}

// Everything the extractor can create, the uninstaller's folder deletion can
// delete: paths past MAX_PATH, read-only, hidden and system files and folders.
TEST_F(Win32Package, ExtractedTreeCanBeDeletedWhole) {
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += "a-rather-long-folder-name-" + std::to_string(i) + "/";
  // Covers a read-only file past MAX_PATH, a read-only folder holding a read-only, hidden and
  // system file, and a hidden folder.
  writeArchive({{deep + "file.txt", "deep", 0x01},
                {"ro/", "", 0x10 | 0x01},
                {"ro/inner.txt", "x", 0x01 | 0x02 | 0x04},
                {"hidden/", "", 0x10 | 0x02},
                {"top.txt", "top", 0x20}});
  ASSERT_TRUE(extract());
  ASSERT_EQ(readFile(out_ + L"\\top.txt"), "top");
  TWin32FileSystem files;
  // TWin32FileSystem with deleteFolderTree is the folder deletion the uninstaller uses, as opposed
  // to the test's own removeTree.
  EXPECT_TRUE(deleteFolderTree(files, out_));
  EXPECT_EQ(GetFileAttributesW(longPath(out_).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The mount-point form of a reparse buffer: tag, data length and a reserved word (the 8 bytes
// before the data), then the four name offsets and lengths, then the names in paths.
struct TMountPointBuffer {
  DWORD tag;
  WORD dataLength, reserved, substituteOffset, substituteLength, printOffset, printLength;
  WCHAR paths[MAX_PATH * 2];
};

// A junction made as another program would; false where the platform has none.
bool makeJunction(const std::wstring& link, const std::wstring& target) {
  // The junction has to start as an empty folder. It is removed again on any failure, so the
  // caller can fall back to the link fixture.
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // The substitute name is in NT form. The print name stays empty at printOffset, just past the
  // substitute's NUL; the zeroed buffer supplies both NULs.
  const std::wstring substitute = L"\\??\\" + target;
  TMountPointBuffer buffer{};
  buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
  buffer.substituteLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  buffer.printOffset = static_cast<WORD>(buffer.substituteLength + sizeof(WCHAR));
  substitute.copy(buffer.paths, substitute.size());
  buffer.dataLength = static_cast<WORD>(8 + buffer.substituteLength + 2 * sizeof(WCHAR));
  DWORD returned = 0;
  const bool made = h != INVALID_HANDLE_VALUE &&
                    DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &buffer, 8 + buffer.dataLength, nullptr, 0, &returned, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

// A junction in the destination pointing outside it: nothing is written
// there; the entries behind it land in a real folder, or fail the package
// where the link cannot be removed. Wine makes no junctions: there the test session
// leaves a Unix symbolic link in WS_LINK_FIXTURE, which Wine's programs see
// as a reparse point just the same.
TEST_F(Win32Package, JunctionInTheDestinationIsNotFollowed) {
  // base is the folder holding outside; it moves to the fixture when junctions cannot be made.
  std::wstring base = root_;
  CreateDirectoryW(out_.c_str(), nullptr);
  CreateDirectoryW((root_ + L"\\outside").c_str(), nullptr);
  HANDLE victim = CreateFileW((root_ + L"\\outside\\victim.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  CloseHandle(victim);
  {
    if (!makeJunction(out_ + L"\\linked", root_ + L"\\outside")) {
      const char* fixture = std::getenv("WS_LINK_FIXTURE");
      if (!fixture) GTEST_SKIP() << "no junctions here and no link fixture";
      base = std::wstring(fixture, fixture + std::strlen(fixture));
      // The fixture must already hold out\linked as a link to outside with victim.txt in it, as
      // the asserts that follow require.
      out_ = base + L"\\out";
    }
  }
  const DWORD linkAttributes = GetFileAttributesW((out_ + L"\\linked").c_str());
  ASSERT_NE(linkAttributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  writeArchive({{"linked/evil.txt", "package", 0}, {"linked/sub/deep.txt", "deep", 0}, {"ok.txt", "ok", 0}});
  const bool whole = extract();
  std::vector<std::wstring> outside;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((base + L"\\outside\\*").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "the link's target is still there";
  do outside.push_back(found.cFileName);
  while (FindNextFileW(h, &found));
  FindClose(h);
  // The listing includes "." and "..", and sorting fixes its order, so only victim.txt may sit
  // beside them.
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::wstring>{L".", L"..", L"victim.txt"}));
  const DWORD now = GetFileAttributesW((out_ + L"\\linked").c_str());
  const bool kept = now & FILE_ATTRIBUTE_REPARSE_POINT;
  // The package succeeds exactly when the link was replaced by a real folder; if the link is still
  // there, the package must have failed.
  EXPECT_EQ(whole, !kept);
  if (!kept) {
    EXPECT_EQ(readFile(out_ + L"\\ok.txt"), "ok");
    EXPECT_EQ(readFile(out_ + L"\\linked\\evil.txt"), "package");
    EXPECT_EQ(readFile(out_ + L"\\linked\\sub\\deep.txt"), "deep");
  }
  std::cout << "[ note ] the link was " << (kept ? "kept, the package failed" : "replaced by a real folder") << std::endl;
}

// A file of the package that another program hard-linked to a file outside:
// the package's file replaces the link, the file outside keeps its content.
TEST_F(Win32Package, HardLinkedFileIsReplacedNotWrittenThrough) {
  writeArchive({{"hard.txt", "first", 0}});
  ASSERT_TRUE(extract());
  const std::wstring victim = root_ + L"\\victim.txt";
  HANDLE h = CreateFileW(victim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD put = 0;
  WriteFile(h, "precious", 8, &put, nullptr);
  CloseHandle(h);
  // CreateHardLinkW fails on an existing name, so the extracted file is deleted first.
  DeleteFileW((out_ + L"\\hard.txt").c_str());
  if (!CreateHardLinkW((out_ + L"\\hard.txt").c_str(), victim.c_str(), nullptr)) GTEST_SKIP() << "no hard links here";
  writeArchive({{"hard.txt", "package", 0}});
  // If the extractor opened hard.txt and wrote through it, victim.txt would read "package"; only
  // replacing the name keeps "precious".
  EXPECT_TRUE(extract());
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_EQ(readFile(out_ + L"\\hard.txt"), "package");
}

// However many folders a package has, the extraction keeps only a few of
// them open: 25,000 folders of one file each come out whole, and the
// process's handles stay few meanwhile where the platform counts them (not
// Wine). They lie in groups of 500, as Wine looks a name up in its folder by
// reading the whole folder.
TEST_F(Win32Package, ManyFoldersComeOutWhole) {
  constexpr int kFolders = 25000;
  // 500 folders to a group: i = 24999 gives g49/d24999, so there are groups g0 to g49.
  const auto folder = [](int i) { return "g" + std::to_string(i / 500) + "/d" + std::to_string(i); };
  std::vector<TEntry> entries;
  for (int i = 0; i < kFolders; ++i) entries.push_back({folder(i) + "/f.txt", std::to_string(i), 0});
  writeArchive(entries);
  DWORD before = 0, most = 0;
  // Handle counts are compared only when the call succeeds and reports more than zero.
  const bool counted = GetProcessHandleCount(GetCurrentProcess(), &before) && before > 0;
  std::vector<std::wstring> failures;
  // The progress callback samples the handle count each time it is called, keeping the highest
  // value in most.
  const bool whole = extractTelling(failures, [&most](void*, int) {
    DWORD now = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &now)) most = std::max(most, now);
  });
  EXPECT_TRUE(whole);
  EXPECT_TRUE(failures.empty());
  int wrong = 0;
  // Every 97th folder, 258 of them from 0 to 24929; the last folder, which the step misses, is
  // checked on its own below.
  for (int i = 0; i < kFolders; i += 97) {
    const std::string path = folder(i) + "\\f.txt";
    if (readFile(out_ + L"\\" + std::wstring(path.begin(), path.end())) != std::to_string(i)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(readFile(out_ + L"\\g49\\d24999\\f.txt"), "24999");
  if (counted) {
    EXPECT_LT(most, before + 1000) << "handles before: " << before;
  }
  std::cout << "[ note ] handles: " << before << " before, at most " << most << " during" << std::endl;
}

// Counts WM_APP messages reaching countingWindowProc; the window procedure has nowhere else to
// keep the count.
int handled = 0;

LRESULT CALLBACK countingWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) ++handled;
  return DefWindowProcW(h, m, w, l);
}

// Window messages posted before the call are handled during it; a quit
// message stays queued for the caller's own loop.
TEST_F(Win32Package, DispatchesPendingMessagesAndKeepsQuit) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = countingWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PkgTestWindow";
  RegisterClassW(&wc);
  // A message-only window: it is never shown but takes posted messages on this thread's queue.
  HWND window = CreateWindowW(L"PkgTestWindow", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  writeArchive({{"big.bin", std::string(100000, 'b'), 0}});
  PostMessageW(window, WM_APP, 0, 0);
  // The quit is posted after WM_APP. The test expects WM_APP to be dispatched during extraction
  // and WM_QUIT, with exit code 7, to still be in the queue afterwards.
  PostQuitMessage(7);
  EXPECT_TRUE(extract());
  EXPECT_EQ(handled, 1);
  MSG msg;
  // PM_REMOVE takes the quit off the queue so no later code on this thread sees it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  DestroyWindow(window);
}

}  // namespace
}  // namespace ws
