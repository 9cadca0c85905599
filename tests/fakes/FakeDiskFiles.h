#pragma once
// The download's file store and the extraction's file system over one
// FakeFileSystem, so that what the download writes, the extraction reads and
// the installation steps see the same files.
#include <memory>

#include "fakes/FakeFileSystem.h"
#include "package/PackageFileSystem.h"
#include "webapi/HttpDownload.h"

namespace ws::fakes {

class FakeDiskFiles final : public IFileStore, public IPackageFileSystem {
public:
  explicit FakeDiskFiles(FakeFileSystem& disk) : disk_(disk) {}

  // IFileStore
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path) override;
  bool deleteFile(const std::wstring& path) override { return disk_.deleteFile(path); }

  // IPackageFileSystem
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) override;
  bool createFolders(const std::wstring& path) override { return disk_.forceDirectories(path); }
  std::unique_ptr<IOutputFile> createFile(const std::wstring& path) override { return createForWrite(path); }
  bool setAttributes(const std::wstring& path, std::uint32_t attributes) override {
    return disk_.setAttributes(path, attributes);
  }

  // A write that fails once the file holds this many bytes (a full disk).
  std::size_t failWritesBeyond = static_cast<std::size_t>(-1);

private:
  FakeFileSystem& disk_;
};

}  // namespace ws::fakes
