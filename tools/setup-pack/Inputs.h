#pragma once
// The vendor's files, checked before anything is written.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "setup-pack/Bytes.h"
#include "setup-pack/Files.h"

namespace ws::pack {

// A picture the program can draw: a PNG of 8-bit depth that decodes.
TBytes readSkinPicture(const fs::path& file);

// A package the installer can open: its central directory reads. Gives the
// number of entries; the data stays in the file.
std::uint64_t checkPackage(TInputFile& file);

struct TIconImage {
  TBytes entry;  // the 12 bytes that describe it: size, colours, planes, bits, byte count
  TBytes data;
};

// The pictures of an .ico file.
std::vector<TIconImage> readIconFile(const fs::path& file);

}  // namespace ws::pack
