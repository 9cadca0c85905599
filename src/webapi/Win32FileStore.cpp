#include <windows.h>

#include <algorithm>

#include "common/Win32Handle.h"
#include "common/Win32SafeFiles.h"
#include "webapi/HttpDownload.h"

namespace ws {
namespace {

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
};

}  // namespace

std::unique_ptr<IFileStore> makePlatformFileStore() { return std::make_unique<TWin32FileStore>(); }

}  // namespace ws
