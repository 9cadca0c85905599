#include "fakes/FakeDiskFiles.h"

#include <cstring>

namespace ws::fakes {
namespace {

// Written through to the disk at every call, as a real file would be.
class TDiskFile final : public IOutputFile {
public:
  TDiskFile(FakeFileSystem& disk, std::wstring path, std::size_t limit)
      : disk_(disk), path_(std::move(path)), limit_(limit) {}
  bool write(const std::uint8_t* data, std::size_t count) override {
    if (content_.size() + count > limit_) return false;
    content_.append(reinterpret_cast<const char*>(data), count);
    return disk_.writeNewFile(path_, {reinterpret_cast<const std::uint8_t*>(content_.data()), content_.size()}) == 0;
  }
  bool close() override { return true; }

private:
  FakeFileSystem& disk_;
  std::wstring path_;
  std::size_t limit_;
  std::string content_;
};

class TMemoryArchive final : public IArchiveFile {
public:
  explicit TMemoryArchive(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, count);
    return true;
  }

private:
  std::string bytes_;
};

}  // namespace

std::unique_ptr<IOutputFile> FakeDiskFiles::createForWrite(const std::wstring& path) {
  if (disk_.writeNewFile(path, {}) != 0) return nullptr;
  return std::make_unique<TDiskFile>(disk_, path, failWritesBeyond);
}

std::unique_ptr<IArchiveFile> FakeDiskFiles::openArchive(const std::wstring& path) {
  const auto bytes = disk_.content(path);
  if (!bytes) return nullptr;
  return std::make_unique<TMemoryArchive>(*bytes);
}

}  // namespace ws::fakes
