// The Win32 adapters where they differ from the portable code: the message-
// window dispatcher, background requests at process exit, the file's sharing.
#include "Win32TestNet.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "webapi/HttpDownload.h"
#include "webapi/Win32WebApi.h"

namespace ws {
namespace {

using testing::TLoopbackSocket;
using testing::TWinsock;

constexpr DWORD kWaitMs = 20000;

// The main thread's message loop, until `done` or the bound passes.
template <class F>
bool pumpMessagesUntil(F done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > kWaitMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

TEST(Win32Dispatcher, FinishingStepRunsInTheMessageLoop) {
  TWinsock winsock;
  TLoopbackSocket refusing(false);
  THttpServices services = makeWin32HttpServices();
  DWORD finishThread = 0;
  bool success = true;
  int finished = 0;
  httpRequestByThread(services, refusing.url(), L"", kHttpMethodGet,
                      [&](THttpThread&, const std::wstring&, bool ok) {
                        finishThread = GetCurrentThreadId();
                        success = ok;
                        ++finished;
                      });
  ASSERT_TRUE(pumpMessagesUntil([&] { return finished == 1; }));
  EXPECT_EQ(finishThread, GetCurrentThreadId());
  EXPECT_FALSE(success);
}

// One request stalls in its read, the other is done and waits for the main
// thread, which never pumps its messages and ends the process instead.
[[noreturn]] void exitDuringBackgroundRequests() {
  TWinsock winsock;
  TLoopbackSocket silent(true);
  TLoopbackSocket refusing(false);
  THttpServices services = makeWin32HttpServices();
  httpRequestByThread(services, silent.url(), L"", kHttpMethodGet);
  httpRequestByThread(services, refusing.url(), L"", kHttpMethodGet);
  if (!silent.waitForClient(kWaitMs)) std::exit(silent.lastError ? 4 : 3);
  std::exit(0);
}

TEST(Win32Dispatcher, BackgroundRequestsDoNotHoldUpTheExit) {
  EXPECT_EXIT(exitDuringBackgroundRequests(), ::testing::ExitedWithCode(0), "");
}

TEST(Win32Transport, ConnectionNotAcceptedFailsWithinTheConnectTimeout) {
  TWinsock winsock;
  TLoopbackSocket full(true, 0);
  // One waiting connection fills a backlog of 0: the next ones are ignored.
  SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(full.port()));
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  THttpServices services;
  services.transport = makePlatformTransport();
  services.timeouts = {300, 5000};
  std::wstring text;
  const DWORD start = GetTickCount();
  EXPECT_FALSE(httpRequest(services, full.url(), L"", kHttpMethodGet, text));
  EXPECT_LT(GetTickCount() - start, 3000u);
  closesocket(filler);
}

// Another program may read a download while it is written, never write it.
TEST(Win32FileStore, DownloadCanBeReadWhileItIsWritten) {
  const std::wstring base = testing::vendorServerBase();
  ASSERT_FALSE(base.empty()) << "WS_VENDOR_SERVER_PORT is not set";
  wchar_t temp[MAX_PATH + 1];
  const std::wstring path = std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)) + L"shared_download.zip";
  auto files = makePlatformFileStore();
  THttpDownloader downloader(makePlatformTransport(), *files);
  bool opened = false, writable = false;
  downloader.OnWork = [&](std::int64_t) {
    if (opened) return;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    opened = h != INVALID_HANDLE_VALUE;
    if (opened) CloseHandle(h);
    h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    writable = h != INVALID_HANDLE_VALUE;
    if (writable) CloseHandle(h);
  };
  EXPECT_TRUE(downloader.downloadToFile(base + L"/gen/300000", path));
  EXPECT_TRUE(opened);
  EXPECT_FALSE(writable);
  DeleteFileW(path.c_str());
}

// The package the installation holds: while it arrives no other program can
// open it for writing or delete it; what arrived is what is read back; when
// it is released, it is gone.
TEST(Win32FileStore, HeldPackageIsOursFromFirstByteToLast) {
  const std::wstring base = testing::vendorServerBase();
  ASSERT_FALSE(base.empty()) << "WS_VENDOR_SERVER_PORT is not set";
  wchar_t temp[MAX_PATH + 1];
  const std::wstring path = std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)) + L"held_package.zip";
  DeleteFileW(path.c_str());
  auto files = makePlatformFileStore();
  auto held = files->createHeld(path);
  ASSERT_TRUE(held);
  EXPECT_FALSE(files->createHeld(path)) << "made new only";
  THttpDownloader downloader(makePlatformTransport(), *files);
  int tries = 0, writes = 0, deletes = 0;
  downloader.OnWork = [&](std::int64_t) {
    ++tries;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ++writes;
      CloseHandle(h);
    }
    if (DeleteFileW(path.c_str())) ++deletes;
  };
  ASSERT_TRUE(downloader.downloadTo(base + L"/gen/300000", *held));
  EXPECT_GT(tries, 0);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(deletes, 0);
  EXPECT_EQ(held->size(), 300000u);
  EXPECT_TRUE(held->intact());
  std::string first(16, '\0'), last(16, '\0');
  EXPECT_TRUE(held->readAt(0, reinterpret_cast<std::uint8_t*>(first.data()), first.size()));
  EXPECT_TRUE(held->readAt(300000 - 16, reinterpret_cast<std::uint8_t*>(last.data()), last.size()));
  EXPECT_FALSE(held->readAt(300000 - 15, reinterpret_cast<std::uint8_t*>(last.data()), last.size()));
  held.reset();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "gone with the handle";
}

}  // namespace
}  // namespace ws
