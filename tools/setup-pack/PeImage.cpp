/*
 * Parses and checks the headers of a 32-bit x86 Windows program into a TPeImage. readPeImage finds
 * the PE header through the DOS header and refuses anything but a PE32 executable. It then copies
 * the first SizeOfHeaders bytes and collects the data directories and the section table. The query
 * methods map RVAs to sections and file offsets using only the sections read here. Each refusal
 * names the file through refuse.
 */
#include "setup-pack/PeImage.h"

namespace ws::pack {
namespace {

constexpr std::uint16_t kMachineI386 = 0x14c;
constexpr std::uint16_t kMagicPe32 = 0x10b;
constexpr std::uint16_t kMagicPe32Plus = 0x20b;
constexpr std::uint16_t kImageExecutable = 0x0002;
constexpr std::uint16_t kImageDll = 0x2000;
constexpr std::uint32_t kSectionHeaderSize = 40;

// Clearing the lowest set bit leaves zero only for powers of two: 512 & 511 is 0, while 768 & 767
// is 512.
bool isPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

std::uint32_t peHeaderOffset(TInputFile& file) {
  std::uint8_t dos[64];
  // The PE header's offset is the 32-bit field at 0x3c of the 64-byte DOS header; a failed read at
  // that offset refuses the file.
  if (!file.readAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') refuse(file.path(), "not a Windows program");
  const std::uint32_t pe = get32(dos + 0x3c);
  std::uint8_t signature[4];
  if (!file.readAt(pe, signature, 4) || get32(signature) != 0x00004550) refuse(file.path(), "not a Windows program (no PE header)");
  return pe;
}

void checkCoffHeader(TInputFile& file, const std::uint8_t* coff, std::uint16_t magic) {
  // The 64-bit magic is tested first, so such a stub gets its own message rather than the general
  // one.
  if (magic == kMagicPe32Plus) refuse(file.path(), "a 64-bit program; the stub must be the 32-bit setup program");
  if (get16(coff) != kMachineI386 || magic != kMagicPe32) refuse(file.path(), "not a 32-bit x86 Windows program");
  const std::uint16_t characteristics = get16(coff + 18);
  // The executable flag must be set and the DLL flag clear.
  if (!(characteristics & kImageExecutable) || (characteristics & kImageDll))
    refuse(file.path(), "not a Windows program but a library or an object file");
}

void readSections(TInputFile& file, TPeImage& image, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* h = image.headers.data() + image.sectionTable + i * kSectionHeaderSize;
    TSection s;
    s.name.assign(reinterpret_cast<const char*>(h), 8);
    // A name that fills all eight bytes has no terminating zero and is kept whole.
    s.name.resize(s.name.find('\0') == std::string::npos ? 8 : s.name.find('\0'));
    s.virtualSize = get32(h + 8);
    s.virtualAddress = get32(h + 12);
    s.rawSize = get32(h + 16);
    s.rawPointer = get32(h + 20);
    s.characteristics = get32(h + 36);
    // Written as a subtraction so rawPointer + rawSize cannot wrap around 32 bits; sections
    // without raw data are not checked.
    if (s.rawSize != 0 && (s.rawPointer > image.fileSize || s.rawSize > image.fileSize - s.rawPointer))
      refuse(file.path(), "section " + s.name + " lies beyond the end of the file");
    image.sections.push_back(s);
  }
}

}  // namespace

std::optional<std::size_t> TPeImage::sectionOf(std::uint32_t rva) const {
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const TSection& s = sections[i];
    // A virtualSize of zero falls back to rawSize, and the first section whose range holds the RVA
    // wins.
    const std::uint32_t span = s.virtualSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < span) return i;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> TPeImage::fileOffsetOf(std::uint32_t rva, std::uint32_t size) const {
  const auto index = sectionOf(rva);
  if (!index) return std::nullopt;
  const TSection& s = sections[*index];
  const std::uint32_t within = rva - s.virtualAddress;
  // Only the raw part maps to the file. For a section at VA 0x1000 with rawSize 0x800 and
  // rawPointer 0x400, RVA 0x1200 with size 0x100 gives 0x600. RVA 0x1900 gives nothing, since
  // 0x900 is beyond 0x800.
  if (within > s.rawSize || size > s.rawSize - within) return std::nullopt;
  return std::uint64_t{s.rawPointer} + within;
}

TDirectoryEntry TPeImage::directory(int index) const {
  return static_cast<std::size_t>(index) < directories.size() ? directories[index] : TDirectoryEntry{};
}

std::uint64_t TPeImage::endOfSections() const {
  // Starts at the headers, so a program with no raw section data ends after its headers; 64-bit
  // sums keep a section ending at 4 GiB from wrapping.
  std::uint64_t end = headers.size();
  for (const TSection& s : sections) {
    if (s.rawSize != 0 && std::uint64_t{s.rawPointer} + s.rawSize > end) end = std::uint64_t{s.rawPointer} + s.rawSize;
  }
  return end;
}

TPeImage readPeImage(TInputFile& file) {
  TPeImage image;
  image.fileSize = file.size();
  const std::uint32_t pe = peHeaderOffset(file);
  const TBytes coff = file.read(pe + 4, 20);
  const std::uint16_t sectionCount = get16(coff.data() + 2);
  const std::uint16_t optionalSize = get16(coff.data() + 16);
  image.optionalHeader = pe + 24;
  // Without room for the fixed fields up to the data directories, the later reads at the opt
  // offsets would run past the optional header.
  if (optionalSize < opt::kDataDirectories) refuse(file.path(), "not a 32-bit x86 Windows program");
  // Only the magic is read first, so checkCoffHeader can refuse a PE32+ program before its
  // differently laid out optional header is used.
  const TBytes magic = file.read(image.optionalHeader, 2);
  checkCoffHeader(file, coff.data(), get16(magic.data()));

  const TBytes optional = file.read(image.optionalHeader, optionalSize);
  const std::uint32_t headerSize = get32(optional.data() + opt::kSizeOfHeaders);
  image.sectionTable = image.optionalHeader + optionalSize;
  image.fileAlignment = get32(optional.data() + opt::kFileAlignment);
  image.sectionAlignment = get32(optional.data() + opt::kSectionAlignment);
  // The section table must lie wholly within SizeOfHeaders, because readSections reads it from
  // `headers`; the headers must lie within the file.
  if (!isPowerOfTwo(image.fileAlignment) || !isPowerOfTwo(image.sectionAlignment) ||
      image.sectionTable + std::uint64_t{sectionCount} * kSectionHeaderSize > headerSize || headerSize > file.size())
    refuse(file.path(), "damaged program headers");
  image.headers = file.read(0, headerSize);

  const std::uint32_t directoryCount = get32(optional.data() + opt::kNumberOfRvaAndSizes);
  // Bounded both by NumberOfRvaAndSizes and by the optional header's size: with optionalSize 224,
  // at most (224 - 96) / 8 = 16 entries are read, whatever the count says.
  for (std::uint32_t i = 0; i < directoryCount && opt::kDataDirectories + 8 * (i + 1) <= optionalSize; ++i) {
    const std::uint8_t* d = optional.data() + opt::kDataDirectories + 8 * i;
    image.directories.push_back({get32(d), get32(d + 4)});
  }
  readSections(file, image, sectionCount);
  return image;
}

}  // namespace ws::pack
