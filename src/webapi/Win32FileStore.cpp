#include <windows.h>

#include <algorithm>

#include "common/Win32Handle.h"
#include "common/Win32SafeFiles.h"
#include "webapi/HttpDownload.h"

namespace ws {
namespace {

// Written and read at explicit offsets, so that the reads of several threads
// and the writes never share a file position.
class TWin32HeldFile final : public IHeldFile {
public:
  TWin32HeldFile(HANDLE h, std::wstring path) : file_(h), path_(std::move(path)) {}
  bool write(const std::uint8_t* data, std::size_t count) override {
    std::size_t written = 0;
    const bool ok = writeAllAt(file_.get(), size_, data, count, written);
    size_ += written;
    return ok;
  }
  bool truncate() override {
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(file_.get(), FileEndOfFileInfo, &end, sizeof end)) return false;
    size_ = 0;
    return true;
  }
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t position, std::uint8_t* buffer, std::size_t count) override {
    return readAllAt(file_.get(), position, buffer, count);
  }
  bool intact() override {
    LARGE_INTEGER length{};
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileSizeEx(file_.get(), &length) && static_cast<std::uint64_t>(length.QuadPart) == size_ &&
           GetFileInformationByHandle(file_.get(), &info) && info.nNumberOfLinks == 1;
  }
  const std::wstring& path() const override { return path_; }

private:
  TWin32Handle file_;
  std::wstring path_;
  std::uint64_t size_ = 0;
};

class TWin32FileStore final : public IFileStore {
public:
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path, long* error) override {
    long why = 0;
    HANDLE h = createPlainFile(path, GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, why);
    if (error) *error = why;
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWin32OutputFile>(h);
  }
  bool deleteFile(const std::wstring& path) override { return isGone(removeEntry(path, false)); }
  std::unique_ptr<IHeldFile> createHeld(const std::wstring& path, long* error) override {
    // Other programs may read it (a virus scanner); none may write, rename
    // or delete it, and it goes when the handle closes, whatever ends the run.
    long why = 0;
    HANDLE h = createPlainFile(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, why);
    if (error) *error = why;
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWin32HeldFile>(h, path);
  }
};

}  // namespace

std::unique_ptr<IFileStore> makePlatformFileStore() { return std::make_unique<TWin32FileStore>(); }

}  // namespace ws
