// The file store of the native build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/PosixFile.h"
#include "webapi/HttpDownload.h"

namespace ws {
namespace {

// A scratch file tied to its name: the destructor unlinks that name, and writes only append, with
// the length kept in size_ rather than asked of the system.
class TPosixHeldFile final : public IHeldFile {
public:
  TPosixHeldFile(int fd, std::wstring path) : fd_(fd), path_(std::move(path)) {}
  ~TPosixHeldFile() override { ::unlink(std::filesystem::path(path_).c_str()); }
  // Each pwrite lands at offset size_, so bytes always go on the end, even after readAt. A short
  // write advances data and size_ and loops, and EINTR retries. Any other error, or a write of
  // zero bytes, returns false, and size_ still counts what had landed.
  bool write(const std::uint8_t* data, std::size_t count) override {
    while (count > 0) {
      const ssize_t put = ::pwrite(fd_.get(), data, count, static_cast<off_t>(size_));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      data += put;
      count -= static_cast<std::size_t>(put);
      size_ += static_cast<std::uint64_t>(put);
    }
    return true;
  }
  bool truncate() override {
    if (::ftruncate(fd_.get(), 0) != 0) return false;
    size_ = 0;
    return true;
  }
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    return readAllAt(fd_.get(), offset, buffer, count);
  }
  // True only while the length on disk equals size_ and the file has exactly one link, so it fails
  // if the file was unlinked (0 links), hard-linked elsewhere or resized by anything but this
  // object.
  bool intact() override {
    struct stat st {};
    return ::fstat(fd_.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size_ && st.st_nlink == 1;
  }
  const std::wstring& path() const override { return path_; }

private:
  TFd fd_;
  std::wstring path_;
  std::uint64_t size_ = 0;
};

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
  std::unique_ptr<IHeldFile> createHeld(const std::wstring& path, long* error) override {
    // O_EXCL with O_CREAT fails when anything already has the name, a symbolic link included, and
    // mode 0600 keeps the file to its owner.
    const int fd = ::open(std::filesystem::path(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (error) *error = fd < 0 ? errno : 0;
    if (fd < 0) return nullptr;
    return std::make_unique<TPosixHeldFile>(fd, path);
  }
  bool deleteFile(const std::wstring& path) override {
    std::error_code ec;
    // The error_code overload does not throw; a missing file and a failed removal both return
    // false.
    return std::filesystem::remove(std::filesystem::path(path), ec);
  }
};

}  // namespace

std::unique_ptr<IFileStore> makePlatformFileStore() { return std::make_unique<TPosixFileStore>(); }

}  // namespace ws
