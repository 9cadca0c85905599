#ifndef _WIN32
#include "package/PosixFileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/PosixFile.h"
#include "common/TextHelpers.h"
#include "package/FolderChain.h"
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
    return readAllAt(fd_.get(), offset, buffer, count);
  }

private:
  TFd fd_;
  std::uint64_t size_;
};

mode_t modeFor(std::uint32_t attributes) { return (attributes & kFileAttrReadOnly) ? 0444 : 0644; }

// Opens the folder `name` in `parent` without following a link; a link there
// is removed and a real folder made in its place.
int openRealFolder(int parent, const char* name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) {
      if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return -1;
      continue;
    }
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return -1;
    if (::unlinkat(parent, name, 0) != 0) return -1;
  }
  return -1;
}

using TPosixFolders = TFolderChain<TFd, int>;

class TPosixExtractedFile final : public IExtractedFile {
public:
  TPosixExtractedFile(TPosixFolders::TFolderRef folder, std::string name, int fd)
      : folder_(std::move(folder)), name_(std::move(name)), fd_(fd) {}
  ~TPosixExtractedFile() override {
    if (!committed_) ::unlinkat(folder_->handle.get(), name_.c_str(), 0);
  }
  bool write(const std::uint8_t* data, std::size_t count) override { return writeAll(fd_.get(), data, count); }
  bool commit(std::uint32_t attributes) override {
    // Only "read-only" has a meaning here; the other bits are Windows' own.
    const bool moded = ::fchmod(fd_.get(), modeFor(attributes)) == 0;
    committed_ = fd_.release() && moded;
    return committed_;
  }

private:
  TPosixFolders::TFolderRef folder_;  // kept open until the file is done
  std::string name_;
  TFd fd_;
  bool committed_ = false;
};

// Folders are opened one level at a time from the destination's descriptor,
// never through a link, and a file is made from its folder's descriptor, so
// a link planted meanwhile cannot redirect what comes below.
class TPosixOutputTree final : public IOutputTree {
public:
  explicit TPosixOutputTree(int root) : folders_(root, openFolder) {}

  bool createFolder(const std::wstring& relative) override { return folders_.find(relative) != nullptr; }

  bool setFolderAttributes(const std::wstring&, std::uint32_t) override { return true; }

  std::unique_ptr<IExtractedFile> createFile(const std::wstring& relative) override {
    const auto slash = relative.rfind(L'\\');
    auto parent = folders_.find(slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash));
    if (!parent) return nullptr;
    std::string name = nativePath(slash == std::wstring::npos ? relative : relative.substr(slash + 1));
    const int fd = openReplacing(parent->handle.get(), name.c_str());
    if (fd < 0) return nullptr;
    return std::make_unique<TPosixExtractedFile>(std::move(parent), std::move(name), fd);
  }

private:
  // A new file, or the existing one truncated when it is a plain file of its
  // own; a link or a file with other names is replaced instead.
  static int openReplacing(int parent, const char* name) {
    const int created = ::openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (created >= 0 || errno != EEXIST) return created;
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return -1;
    if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
      if (!(st.st_mode & S_IWUSR)) return -1;  // read-only: left as it is
      return ::openat(parent, name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    }
    if (::unlinkat(parent, name, 0) != 0) return -1;
    return ::openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }

  static std::optional<int> openFolder(const TPosixFolders::TFolder& parent, const std::wstring& relative) {
    const auto slash = relative.rfind(L'\\');
    const std::string name = nativePath(slash == std::wstring::npos ? relative : relative.substr(slash + 1));
    const int fd = openRealFolder(parent.handle.get(), name.c_str());
    if (fd < 0) return std::nullopt;
    return fd;
  }

  TPosixFolders folders_;
};

// Opens the destination, creating it and the folders above it; only the
// destination itself is kept from being a link.
int openDestination(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t pos = 1; pos < path.size(); ++pos)
    if (path[pos] == '/') ::mkdir(path.substr(0, pos).c_str(), 0777);
  const auto cut = path.rfind('/');
  const std::string above = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  const int parent = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return -1;
  const int fd = openRealFolder(parent, path.substr(cut == std::string::npos ? 0 : cut + 1).c_str());
  ::close(parent);
  return fd;
}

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

std::unique_ptr<IOutputTree> TPosixPackageFileSystem::openTree(const std::wstring& destination) {
  const int root = openDestination(nativePath(destination));
  if (root < 0) return nullptr;
  return std::make_unique<TPosixOutputTree>(root);
}

unsigned availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress) {
  TPosixPackageFileSystem files;
  TNoMessageDispatcher messages;
  TExtractServices services{files, messages};
  services.threads = availableCores();
  return extractPackage(archive, destination, password, progress, services);
}

}  // namespace ws
#endif
