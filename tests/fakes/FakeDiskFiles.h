#pragma once
// The download's file store and the extraction's file system over one
// FakeFileSystem, so that what the download writes, the extraction reads and
// the installation steps see the same files.
#include <memory>
#include <mutex>
#include <vector>

#include "fakes/FakeFileSystem.h"
#include "package/PackageFileSystem.h"
#include "webapi/HttpDownload.h"

namespace ws::fakes {

class FakeDiskFiles final : public IFileStore, public IPackageFileSystem {
public:
  explicit FakeDiskFiles(FakeFileSystem& disk) : disk_(disk) {}

  // IFileStore
  std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path, long* error = nullptr) override;
  bool deleteFile(const std::wstring& path) override;
  std::unique_ptr<IHeldFile> createHeld(const std::wstring& path, long* error = nullptr) override;

  // IPackageFileSystem
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) override;
  std::unique_ptr<IOutputTree> openTree(const std::wstring& destination) override;

  // Held files that are gone by the time they are read (as if taken away).
  bool loseHeldFiles = false;
  // Paths of the files held now.
  std::vector<std::wstring> heldPaths;

private:
  friend class TDiskTree;
  friend class TDiskFile;
  friend class THeldDiskFile;
  FakeFileSystem& disk_;
  // The in-memory disk is not made for several threads; extraction may use them.
  std::mutex mutex_;
};

}  // namespace ws::fakes
