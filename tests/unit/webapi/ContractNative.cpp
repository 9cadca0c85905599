// The contract's hooks for the native build: socket transport, POSIX files,
// a reference server of its own for each test.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "HttpContract.h"
#include "VendorServer.h"

namespace ws::testing {
namespace {

// One reference server and the hooks that point at it. They are created together on the first
// contractPlatform call and destroyed together by releaseContractPlatform after each test.
struct TNativeContract {
  TVendorServer server;
  TContractPlatform platform;
};
std::unique_ptr<TNativeContract> g_contract;

std::int64_t nativeFileSize(const std::wstring& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
  // The error_code overload reports a missing file through ec instead of throwing, and that
  // becomes the -1 the contract asks for.
  return ec ? -1 : static_cast<std::int64_t>(size);
}

bool nativeReadFile(const std::wstring& path, const std::function<void(const std::string&)>& take) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::string block(1 << 20, '\0');
  // Reads 1 MiB blocks. The last, short read fails, but gcount still holds its bytes, so they are
  // handed over before the loop stops. Success means reaching end of file, not any other stream
  // error.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    take(block.substr(0, static_cast<std::size_t>(in.gcount())));
  return in.eof();
}

}  // namespace

TContractPlatform& contractPlatform() {
  if (!g_contract) {
    g_contract = std::make_unique<TNativeContract>();
    TContractPlatform& p = g_contract->platform;
    p.transport = makePlatformTransport();
    p.files = makePlatformFileStore();
    p.base = g_contract->server.base();
    p.closedPort = closedPort();
    // A "/" is appended because tempFolder must end in a separator.
    p.tempFolder = std::filesystem::path(g_contract->server.folder()).wstring() + L"/";
    p.fileSize = nativeFileSize;
    p.readFile = nativeReadFile;
  }
  return g_contract->platform;
}

void releaseContractPlatform() { g_contract.reset(); }

}  // namespace ws::testing
