#pragma once
// The headers of a 32-bit Windows program (PE32) and where its parts lie.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup-pack/Bytes.h"
#include "setup-pack/Files.h"

namespace ws::pack {

// Data directory slots the packer reads or changes.
enum TDataDirectory : int { kDirResources = 2, kDirSecurity = 4, kDirRelocations = 5, kDirDebug = 6 };

constexpr std::uint32_t kSectionDiscardable = 0x02000000;

struct TSection {
  std::string name;
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawPointer = 0;
  std::uint32_t characteristics = 0;
};

struct TDirectoryEntry {
  std::uint32_t address = 0;  // an RVA; a file offset for the security directory
  std::uint32_t size = 0;
};

struct TPeImage {
  TBytes headers;  // the first SizeOfHeaders bytes, as they are in the file
  std::uint32_t optionalHeader = 0;  // offsets into `headers`
  std::uint32_t sectionTable = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t sectionAlignment = 0;
  std::vector<TSection> sections;
  std::vector<TDirectoryEntry> directories;
  std::uint64_t fileSize = 0;

  std::optional<std::size_t> sectionOf(std::uint32_t rva) const;
  std::optional<std::uint64_t> fileOffsetOf(std::uint32_t rva, std::uint32_t size) const;
  TDirectoryEntry directory(int index) const;
  std::uint64_t endOfSections() const;  // where the sections' raw data end in the file
};

// Header field offsets within the optional header of a PE32 image.
namespace opt {
constexpr std::uint32_t kSizeOfInitializedData = 8;
constexpr std::uint32_t kSectionAlignment = 32;
constexpr std::uint32_t kFileAlignment = 36;
constexpr std::uint32_t kSizeOfImage = 56;
constexpr std::uint32_t kSizeOfHeaders = 60;
constexpr std::uint32_t kCheckSum = 64;
constexpr std::uint32_t kNumberOfRvaAndSizes = 92;
constexpr std::uint32_t kDataDirectories = 96;
}  // namespace opt

// Refuses, naming the file, anything but a 32-bit x86 Windows program.
TPeImage readPeImage(TInputFile& file);

}  // namespace ws::pack
