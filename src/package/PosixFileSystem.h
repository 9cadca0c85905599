#pragma once
// Real files for the native build (tests, tools, benchmarks). Paths are
// UTF-16 with "\" or "/" between folders.
#ifndef _WIN32
#include "package/PackageFileSystem.h"

namespace ws {

class TPosixPackageFileSystem final : public IPackageFileSystem {
public:
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) override;
  std::unique_ptr<IOutputTree> openTree(const std::wstring& destination) override;
};

// The cores this process may run on (its affinity, so `taskset` counts).
unsigned availableCores();

}  // namespace ws
#endif
