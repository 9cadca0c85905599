#pragma once
// The file operations extraction needs: reading the archive, creating the
// output files and folders. Paths use "\" between folders on every platform.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/HeldFile.h"

namespace ws {

// File attribute bits as ZIP entries store them (the MS-DOS byte).
constexpr std::uint32_t kFileAttrReadOnly = 0x01;
constexpr std::uint32_t kFileAttrHidden = 0x02;
constexpr std::uint32_t kFileAttrSystem = 0x04;
constexpr std::uint32_t kFileAttrDirectory = 0x10;
constexpr std::uint32_t kFileAttrArchive = 0x20;

class IArchiveFile {
public:
  virtual ~IArchiveFile() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly `count` bytes at `offset`; false when they are not there.
  // Safe to call from several threads at once.
  virtual bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
};

// A file being extracted. Destroyed before commit() succeeded, it deletes
// itself: no partial file outlives an entry that ends any other way.
class IExtractedFile {
public:
  virtual ~IExtractedFile() = default;
  // False when not all bytes could be written.
  virtual bool write(const std::uint8_t* data, std::size_t count) = 0;
  // Gives the file its attributes and closes it; false (and the file gone)
  // when its data did not all reach the disk.
  virtual bool commit(std::uint32_t attributes) = 0;
};

// The destination folder while it is being filled, addressed by relative
// paths ("a\b\c.txt"). Nothing is ever written through a link: a junction or
// symbolic link met at the destination or below it is removed and a real
// folder takes its place; when the link cannot be removed, what lies below it
// is not written. Existing files are replaced by new ones rather than written
// into, when they are links themselves or have other names (hard links).
// Safe to call from several threads at once.
class IOutputTree {
public:
  virtual ~IOutputTree() = default;
  // Creates the folder and every missing folder above it; true when it exists.
  virtual bool createFolder(const std::wstring& relative) = 0;
  virtual bool setFolderAttributes(const std::wstring& relative, std::uint32_t attributes) = 0;
  // Creates or replaces the file, with the folders above it; empty when it
  // cannot be written (read-only, in use, a folder of that name).
  virtual std::unique_ptr<IExtractedFile> createFile(const std::wstring& relative) = 0;
};

// The archive read from a file the caller holds open, as it was written.
class THeldArchive final : public IArchiveFile {
public:
  explicit THeldArchive(IHeldFile& file) : file_(file) {}
  std::uint64_t size() const override { return file_.size(); }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    return file_.readAt(offset, buffer, count);
  }

private:
  IHeldFile& file_;
};

class IPackageFileSystem {
public:
  virtual ~IPackageFileSystem() = default;
  virtual std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) = 0;
  // The package the caller kept open since its first byte, never opened again by name.
  virtual std::unique_ptr<IArchiveFile> openHeldArchive(IHeldFile& file) {
    return std::make_unique<THeldArchive>(file);
  }
  // The destination folder, created with the folders above it when missing;
  // empty when it cannot be.
  virtual std::unique_ptr<IOutputTree> openTree(const std::wstring& destination) = 0;
};

}  // namespace ws
