// Feeds arbitrary bytes to the extraction as an archive, with the files kept
// in memory, twice: with the right password and with a wrong one.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "package/PackageExtract.h"

namespace {

class TMemoryArchive final : public ws::IArchiveFile {
public:
  TMemoryArchive(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    if (offset > size_ || count > size_ - offset) __builtin_trap();  // the reader must check first
    std::memcpy(buffer, data_ + offset, count);
    return true;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
};

class TCountingFile final : public ws::IOutputFile {
public:
  bool write(const std::uint8_t*, std::size_t) override { return true; }
  bool close() override { return true; }
};

class TMemoryFiles final : public ws::IPackageFileSystem {
public:
  TMemoryFiles(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::unique_ptr<ws::IArchiveFile> openArchive(const std::wstring&) override {
    return std::make_unique<TMemoryArchive>(data_, size_);
  }
  bool createFolders(const std::wstring& path) override { return checkInside(path); }
  std::unique_ptr<ws::IOutputFile> createFile(const std::wstring& path) override {
    checkInside(path);
    return std::make_unique<TCountingFile>();
  }
  bool deleteFile(const std::wstring&) override { return true; }
  bool setAttributes(const std::wstring&, std::uint32_t) override { return true; }

private:
  static bool checkInside(const std::wstring& path) {
    const bool inside = path == L"D:\\out" || path.rfind(L"D:\\out\\", 0) == 0;
    const bool climbs = path.find(L"\\..\\") != std::wstring::npos || path.ends_with(L"\\..");
    if (!inside || climbs) __builtin_trap();
    return true;
  }
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryFiles files(data, size);
  ws::TNoMessageDispatcher messages;
  int last = -1;
  const ws::TTotalPercentDone progress = [&last](void*, int percent) {
    if (percent < 0 || percent > 100) __builtin_trap();
    last = percent;
  };
  ws::extractPackage(L"package.zip", L"D:\\out", L"415263", progress, {files, messages});
  ws::extractPackage(L"package.zip", L"D:\\out\\", L"wrong", progress, {files, messages});
  return 0;
}
