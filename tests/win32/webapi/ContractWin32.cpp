// The contract's hooks for Windows: WinHTTP, CreateFileW, the reference server
// the test harness started.
#include "Win32TestNet.h"

#include <windows.h>

#include <memory>

#include "HttpContract.h"
#include "common/Win32Handle.h"

namespace ws::testing {
namespace {

// winsock is declared first, so Winsock is started before the platform's sockets are made and
// stopped only after the platform is destroyed.
struct TWin32Contract {
  TWinsock winsock;
  TContractPlatform platform;
};
std::unique_ptr<TWin32Contract> g_contract;

// Returns -1 when the attributes can't be read. The two halves are joined, so high 1 and low 0
// give 4294967296.
std::int64_t win32FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Reads in 1 MiB blocks and passes each filled part to take. It returns true once a read yields 0
// bytes, and false if opening or any read fails; blocks delivered before a failure stay delivered.
bool win32ReadFile(const std::wstring& path, const std::function<void(const std::string&)>& take) {
  TWin32Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return false;
  std::string block(1 << 20, '\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return false;
    if (got == 0) return true;
    take(block.substr(0, got));
  }
}

std::wstring tempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return std::wstring(buffer, n);
}

}  // namespace

// The platform is built once, on the first call, and later calls return the same object. A missing
// server base is reported as a failure on every call, and the platform is returned anyway.
TContractPlatform& contractPlatform() {
  if (!g_contract) {
    g_contract = std::make_unique<TWin32Contract>();
    TContractPlatform& p = g_contract->platform;
    p.transport = makePlatformTransport();
    p.files = makePlatformFileStore();
    p.base = vendorServerBase();
    // The socket is bound and closed right away, so this port refuses connections.
    p.closedPort = TLoopbackSocket(false).port();
    p.tempFolder = tempFolder();
    p.fileSize = win32FileSize;
    p.readFile = win32ReadFile;
    // Wine's WinHTTP ends such a body as if it were complete; a package cut
    // that way still fails later, at its extraction.
    p.detectsCutChunkedBody = false;
  }
  if (g_contract->platform.base.empty()) {
    ADD_FAILURE() << "WS_VENDOR_SERVER_PORT is not set: run the Windows tests through tools/run-tests.sh "
                     "or tools/vendor-server/with-server.sh";
  }
  return g_contract->platform;
}

// Destroys the platform and stops Winsock; the next contractPlatform call builds a new one.
void releaseContractPlatform() { g_contract.reset(); }

}  // namespace ws::testing
