#include <windows.h>

#include <algorithm>

#include "common/Win32Handle.h"
#include "webapi/HttpDownload.h"

namespace ws {
namespace {

class TWin32FileStore final : public IFileStore {
public:
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path) override {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWin32OutputFile>(h);
  }
  bool deleteFile(const std::wstring& path) override { return DeleteFileW(path.c_str()) != 0; }
};

}  // namespace

std::unique_ptr<IFileStore> makePlatformFileStore() { return std::make_unique<TWin32FileStore>(); }

}  // namespace ws
