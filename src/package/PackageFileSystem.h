#pragma once
// The file operations extraction needs: reading the archive, creating the
// output files and folders. Paths use "\" between folders on every platform.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/OutputFile.h"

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
  virtual bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
};

class IPackageFileSystem {
public:
  virtual ~IPackageFileSystem() = default;
  virtual std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) = 0;
  // Creates the folder and every missing folder above it; true when it exists.
  virtual bool createFolders(const std::wstring& path) = 0;
  // Creates or replaces the file; empty when it cannot be written (read-only,
  // in use, a folder of that name).
  virtual std::unique_ptr<IOutputFile> createFile(const std::wstring& path) = 0;
  virtual bool deleteFile(const std::wstring& path) = 0;
  virtual bool setAttributes(const std::wstring& path, std::uint32_t attributes) = 0;
};

}  // namespace ws
