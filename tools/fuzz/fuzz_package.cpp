// Feeds arbitrary bytes to the extraction as an archive, with the files kept
// in memory, twice: with the right password on one thread and with a wrong
// one on two.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "package/PackageExtract.h"

namespace {

// Serves the fuzz input as the archive's bytes without copying them, so the input buffer must
// outlive every reader made from it.
class TMemoryArchive final : public ws::IArchiveFile {
public:
  TMemoryArchive(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    // Traps on any range past the end, so a read the extraction should have refused ends the run
    // as a crash. Example: size 10, offset 8, count 3 gives 3 > 2 and traps.
    if (offset > size_ || count > size_ - offset) __builtin_trap();  // the reader must check first
    std::memcpy(buffer, data_ + offset, count);
    return true;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Accepts every write and commit, so each entry is read through to its end and nothing reaches a
// disk.
class TDiscardedFile final : public ws::IExtractedFile {
public:
  bool write(const std::uint8_t*, std::size_t) override { return true; }
  bool commit(std::uint32_t) override { return true; }
};

// Relative paths must stay inside the destination.
class TCheckedTree final : public ws::IOutputTree {
public:
  bool createFolder(const std::wstring& path) override { return checkInside(path); }
  bool setFolderAttributes(const std::wstring& path, std::uint32_t) override { return checkInside(path); }
  std::unique_ptr<ws::IExtractedFile> createFile(const std::wstring& path) override {
    // The result is dropped because checkInside traps rather than returning false.
    checkInside(path);
    return std::make_unique<TDiscardedFile>();
  }

private:
  static bool checkInside(const std::wstring& path) {
    // An empty path, a leading slash or backslash, or any colon counts as rooted.
    const bool rooted = path.empty() || path[0] == L'\\' || path[0] == L'/' || path.find(L':') != std::wstring::npos;
    // Matches ".." only as a whole backslash-separated component, so a name such as "..a" passes.
    const bool climbs = path == L".." || path.starts_with(L"..\\") || path.find(L"\\..\\") != std::wstring::npos ||
                        path.ends_with(L"\\..");
    if (rooted || climbs) __builtin_trap();
    return true;
  }
};

// Each openArchive call hands out a new reader over the same bytes, starting with no shared read
// position.
class TMemoryFiles final : public ws::IPackageFileSystem {
public:
  TMemoryFiles(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::unique_ptr<ws::IArchiveFile> openArchive(const std::wstring&) override {
    return std::make_unique<TMemoryArchive>(data_, size_);
  }
  std::unique_ptr<ws::IOutputTree> openTree(const std::wstring&) override { return std::make_unique<TCheckedTree>(); }

private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryFiles files(data, size);
  ws::TNoMessageDispatcher messages;
  int last = -1;
  // Any reported percent outside 0..100 traps; last only records the latest value.
  const ws::TTotalPercentDone progress = [&last](void*, int percent) {
    if (percent < 0 || percent > 100) __builtin_trap();
    last = percent;
  };
  ws::TExtractServices services{files, messages};
  // The second call changes the thread count, the destination's trailing backslash and the
  // password; both results are ignored because only traps count.
  ws::extractPackage(L"package.zip", L"D:\\out", L"415263", progress, services);
  services.threads = 2;
  ws::extractPackage(L"package.zip", L"D:\\out\\", L"wrong", progress, services);
  return 0;
}
