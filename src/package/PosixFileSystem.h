#pragma once
// Real files for the native build (tests, tools, benchmarks). Paths are
// UTF-16 with "\" or "/" between folders.
#ifndef _WIN32
#include "package/PackageFileSystem.h"

namespace ws {

class TPosixPackageFileSystem final : public IPackageFileSystem {
public:
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) override;
  bool createFolders(const std::wstring& path) override;
  std::unique_ptr<IOutputFile> createFile(const std::wstring& path) override;
  bool deleteFile(const std::wstring& path) override;
  bool setAttributes(const std::wstring& path, std::uint32_t attributes) override;
};

}  // namespace ws
#endif
