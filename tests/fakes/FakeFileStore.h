#pragma once
// Files in memory, for tests of downloads without a disk.
#include <map>
#include <set>
#include <string>

#include "webapi/HttpDownload.h"

namespace ws::fakes {

class FakeFileStore final : public IFileStore {
public:
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path, long* error = nullptr) override;
  bool deleteFile(const std::wstring& path) override { return files.erase(path) > 0; }
  std::unique_ptr<IHeldFile> createHeld(const std::wstring& path, long* error = nullptr) override;

  std::map<std::wstring, std::string> files;
  std::set<std::wstring> unwritable;     // paths whose creation fails
  std::map<std::wstring, long> refused;  // paths whose creation fails with that code (a link there, say)
};

}  // namespace ws::fakes
