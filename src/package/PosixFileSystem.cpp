#ifndef _WIN32
#include "package/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/PosixFile.h"
#include "common/TextHelpers.h"
#include "package/PackageExtract.h"

namespace ws {
namespace {

std::string nativePath(const std::wstring& path) {
  std::string out = wideToUtf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

class TPosixArchiveFile final : public IArchiveFile {
public:
  TPosixArchiveFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    while (count > 0) {
      const ssize_t got = ::pread(fd_.get(), buffer, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer += got;
      offset += static_cast<std::uint64_t>(got);
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }

private:
  TFd fd_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<IArchiveFile> TPosixPackageFileSystem::openArchive(const std::wstring& path) {
  const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TPosixArchiveFile>(fd, static_cast<std::uint64_t>(st.st_size));
}

bool TPosixPackageFileSystem::createFolders(const std::wstring& path) {
  const std::string p = nativePath(path);
  for (std::size_t pos = 1; pos <= p.size(); ++pos) {
    if (pos < p.size() && p[pos] != '/') continue;
    const std::string folder = p.substr(0, pos);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<IOutputFile> TPosixPackageFileSystem::createFile(const std::wstring& path) {
  const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<TPosixOutputFile>(fd);
}

bool TPosixPackageFileSystem::deleteFile(const std::wstring& path) { return ::unlink(nativePath(path).c_str()) == 0; }

bool TPosixPackageFileSystem::setAttributes(const std::wstring& path, std::uint32_t attributes) {
  // Only "read-only" has a meaning here; the other bits are Windows' own.
  if (attributes & kFileAttrDirectory) return true;
  return ::chmod(nativePath(path).c_str(), (attributes & kFileAttrReadOnly) ? 0444 : 0644) == 0;
}

bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress) {
  TPosixPackageFileSystem files;
  TNoMessageDispatcher messages;
  return extractPackage(archive, destination, password, progress, TExtractServices{files, messages});
}

}  // namespace ws
#endif
