// The file store of the native build.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/PosixFile.h"
#include "webapi/HttpDownload.h"

namespace ws {
namespace {

class TPosixFileStore final : public IFileStore {
public:
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path, long* error) override {
    // O_NOFOLLOW: a symbolic link at the name is not written through.
    const int fd =
        ::open(std::filesystem::path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (error) *error = fd < 0 ? errno : 0;
    if (fd < 0) return nullptr;
    return std::make_unique<TPosixOutputFile>(fd);
  }
  bool deleteFile(const std::wstring& path) override {
    std::error_code ec;
    return std::filesystem::remove(std::filesystem::path(path), ec);
  }
};

}  // namespace

std::unique_ptr<IFileStore> makePlatformFileStore() { return std::make_unique<TPosixFileStore>(); }

}  // namespace ws
