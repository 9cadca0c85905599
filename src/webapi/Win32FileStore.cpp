#include <windows.h>

#include <algorithm>

#include "webapi/HttpDownload.h"

namespace ws {
namespace {

class TWin32File final : public IOutputFile {
public:
  explicit TWin32File(HANDLE handle) : handle_(handle) {}
  ~TWin32File() override { close(); }
  bool write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!WriteFile(handle_, data, part, &written, nullptr) || written == 0) return false;
      data += written;
      size -= written;
    }
    return true;
  }
  bool close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

private:
  HANDLE handle_;
};

class TWin32FileStore final : public IFileStore {
public:
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path) override {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWin32File>(h);
  }
  bool deleteFile(const std::wstring& path) override { return DeleteFileW(path.c_str()) != 0; }
};

}  // namespace

std::unique_ptr<IFileStore> makePlatformFileStore() { return std::make_unique<TWin32FileStore>(); }

}  // namespace ws
