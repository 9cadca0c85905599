// The file store of the native build.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "webapi/HttpDownload.h"

namespace ws {
namespace {

class TPosixFile final : public IOutputFile {
public:
  explicit TPosixFile(int fd) : fd_(fd) {}
  ~TPosixFile() override { close(); }
  bool write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool close() override {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

private:
  int fd_;
};

class TPosixFileStore final : public IFileStore {
public:
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path) override {
    const int fd = ::open(std::filesystem::path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<TPosixFile>(fd);
  }
  bool deleteFile(const std::wstring& path) override {
    std::error_code ec;
    return std::filesystem::remove(std::filesystem::path(path), ec);
  }
};

}  // namespace

std::unique_ptr<IFileStore> makePlatformFileStore() { return std::make_unique<TPosixFileStore>(); }

}  // namespace ws
