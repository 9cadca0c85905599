/*
 * Rewrites a program so that its resource section holds a new layout. plan checks where the
 * section lies and what follows it, lays out the resources at the section's address, and works out
 * how far later sections shift in memory and in the file. newHeaders patches the section headers,
 * image size, data directories and symbol table pointer with those shifts. writeStampedImage then
 * copies the bytes before the section, writes the new resources, copies what follows, leaves out a
 * trailing certificate and finishes with the checksum field's offset. All checks run in plan,
 * before the output file is opened.
 */
#include "setup-pack/StampImage.h"

#include <algorithm>

namespace ws::pack {
namespace {

constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kCoffSymbolTable = 8;  // within the COFF header, after "PE\0\0"
constexpr std::uint32_t kSectionInitializedData = 0x00000040;
constexpr std::uint32_t kDebugEntrySize = 28;
constexpr std::uint32_t kDebugRawPointer = 24;
constexpr std::uint64_t kCertificateAlignment = 8;

struct TByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

struct TPlan {
  std::size_t resources = 0;  // index of the resource section
  TResourceLayout layout;
  std::uint32_t newRawSize = 0;
  std::int64_t virtualShift = 0;  // for the sections after it
  std::int64_t rawShift = 0;
  TByteRange certificate;  // left out of the output
};

// Uses the virtual size when it is set, and falls back to the raw size when it is zero.
std::uint32_t span(const TSection& s) { return s.virtualSize ? s.virtualSize : s.rawSize; }
std::uint64_t rawEnd(const TSection& s) { return std::uint64_t{s.rawPointer} + s.rawSize; }

std::size_t resourceSection(TInputFile& stub, const TPeImage& image) {
  const TDirectoryEntry dir = image.directory(kDirResources);
  const auto index = image.sectionOf(dir.address);
  // The section must begin exactly at the directory's address, since the whole section is replaced
  // by the new layout.
  if (dir.address == 0 || !index || image.sections[*index].virtualAddress != dir.address)
    refuse(stub.path(), "its resources do not start a section of their own");
  return *index;
}

void checkFileOrder(TInputFile& stub, const TPeImage& image, std::size_t r) {
  const TSection& res = image.sections[r];
  // The copy between the headers and the section takes rawPointer minus the headers' size, which
  // needs this order.
  if (res.rawPointer < image.headers.size()) refuse(stub.path(), "its resource section overlaps the headers");
  for (std::size_t i = 0; i < image.sections.size(); ++i) {
    const TSection& s = image.sections[i];
    if (i == r || s.rawSize == 0) continue;
    // Sections with a lower index must end before the resources start, and later ones must start
    // at or after their end, so the raw shift applies to the later ones alone.
    const bool inOrder = i < r ? rawEnd(s) <= res.rawPointer : s.rawPointer >= rawEnd(res);
    if (!inOrder) refuse(stub.path(), "its sections are not stored in the order of their addresses");
  }
}

// Sections after the resources move with its new size: only those nothing at
// run time points into (discardable ones, the relocations) can.
void checkMovable(TInputFile& stub, const TPeImage& image, std::size_t r) {
  for (std::size_t i = r + 1; i < image.sections.size(); ++i) {
    const TSection& s = image.sections[i];
    if (!(s.characteristics & kSectionDiscardable))
      refuse(stub.path(), "section " + s.name + " follows the resources and cannot be moved");
    for (int d = 0; d < static_cast<int>(image.directories.size()); ++d) {
      // The resources are rebuilt, the certificate is dropped and the relocation directory is
      // moved in newHeaders, so these three may point into later sections.
      if (d == kDirResources || d == kDirSecurity || d == kDirRelocations) continue;
      const auto at = image.sectionOf(image.directories[d].address);
      if (image.directories[d].address != 0 && at == i)
        refuse(stub.path(), "section " + s.name + " follows the resources and holds data the program reads");
    }
  }
}

void checkDebugData(TInputFile& stub, const TPeImage& image, std::size_t r) {
  const TDirectoryEntry debug = image.directory(kDirDebug);
  if (debug.address == 0 || debug.size == 0) return;
  const auto at = image.fileOffsetOf(debug.address, debug.size);
  if (!at) refuse(stub.path(), "its debug directory is damaged");
  const TBytes entries = stub.read(*at, debug.size);
  for (std::size_t e = 0; e + kDebugEntrySize <= entries.size(); e += kDebugEntrySize) {
    // Each 28-byte entry's raw-data pointer at offset 24 must lie before the resource section,
    // because data after it shifts in the file while this pointer is left unchanged.
    if (get32(entries.data() + e + kDebugRawPointer) >= image.sections[r].rawPointer)
      refuse(stub.path(), "its debug data lies after the resources; build the stub stripped");
  }
}

TByteRange certificateRange(TInputFile& stub, const TPeImage& image) {
  const TDirectoryEntry cert = image.directory(kDirSecurity);
  const std::uint64_t sectionsEnd = image.endOfSections();
  const std::uint64_t end = std::uint64_t{cert.address} + cert.size;
  // A certificate that is empty, lies inside the sections or runs past the file gives an empty
  // range, which writeStampedImage reads as no certificate.
  if (cert.size == 0 || cert.address < sectionsEnd || end > image.fileSize) return {};
  // The signer padded the program with zeros to the certificate's alignment;
  // the padding goes with it, so a signed copy stamps to the same bytes.
  const std::uint64_t paddingStart = std::max(sectionsEnd, std::uint64_t{cert.address} - (kCertificateAlignment - 1));
  const TBytes before = stub.read(paddingStart, static_cast<std::size_t>(cert.address - paddingStart));
  std::uint64_t begin = cert.address;
  for (auto b = before.rbegin(); b != before.rend() && *b == 0; ++b) --begin;
  return {begin, end};
}

TPlan plan(TInputFile& stub, const TPeImage& image, const std::vector<TResource>& resources) {
  TPlan p;
  p.resources = resourceSection(stub, image);
  checkFileOrder(stub, image, p.resources);
  checkMovable(stub, image, p.resources);
  checkDebugData(stub, image, p.resources);
  const TSection& res = image.sections[p.resources];
  p.layout = layoutResources(resources, res.virtualAddress);
  // Padded to the file alignment; writeStampedImage fills the gap with padTo.
  p.newRawSize = static_cast<std::uint32_t>(alignUp(p.layout.size, image.fileAlignment));
  // The difference between the aligned new end and the aligned old end. Example: a section at
  // 0x5000 with alignment 0x1000, an old span of 0x1800 and a new layout of 0x2100 gives ends of
  // 0x8000 and 0x7000, so later sections move up by 0x1000.
  p.virtualShift = static_cast<std::int64_t>(alignUp(std::uint64_t{res.virtualAddress} + p.layout.size, image.sectionAlignment)) -
                   static_cast<std::int64_t>(alignUp(std::uint64_t{res.virtualAddress} + span(res), image.sectionAlignment));
  // Negative when the new layout is smaller.
  p.rawShift = static_cast<std::int64_t>(p.newRawSize) - res.rawSize;
  p.certificate = certificateRange(stub, image);
  return p;
}

// Adds a possibly negative shift in 64 bits and truncates the result back to 32 bits.
std::uint32_t shifted(std::uint32_t value, std::int64_t by) { return static_cast<std::uint32_t>(value + by); }

TBytes newHeaders(const TPeImage& image, const TPlan& p) {
  TBytes h = image.headers;
  std::uint8_t* optional = h.data() + image.optionalHeader;
  std::uint64_t imageEnd = image.headers.size();
  for (std::size_t i = 0; i < image.sections.size(); ++i) {
    TSection s = image.sections[i];
    if (i == p.resources) {
      s.virtualSize = p.layout.size;
      s.rawSize = p.newRawSize;
    } else if (i > p.resources) {
      s.virtualAddress = shifted(s.virtualAddress, p.virtualShift);
      // Sections without raw data keep their raw pointer unmoved.
      if (s.rawSize != 0) s.rawPointer = shifted(s.rawPointer, p.rawShift);
    }
    std::uint8_t* entry = h.data() + image.sectionTable + i * kSectionHeaderSize;
    // Offsets 8, 12, 16 and 20 of each 40-byte section header hold the virtual size, virtual
    // address, raw size and raw pointer.
    put32(entry + 8, s.virtualSize);
    put32(entry + 12, s.virtualAddress);
    put32(entry + 16, s.rawSize);
    put32(entry + 20, s.rawPointer);
    imageEnd = std::max<std::uint64_t>(imageEnd, std::uint64_t{s.virtualAddress} + span(s));
  }
  put32(optional + opt::kSizeOfImage, static_cast<std::uint32_t>(alignUp(imageEnd, image.sectionAlignment)));
  // Zeroed here; finish is given this field's offset.
  put32(optional + opt::kCheckSum, 0);
  const TSection& res = image.sections[p.resources];
  // The header's total of initialized data changes by the raw shift only when the resource section
  // counts as initialized data.
  if (res.characteristics & kSectionInitializedData) {
    const std::uint32_t data = get32(optional + opt::kSizeOfInitializedData);
    put32(optional + opt::kSizeOfInitializedData, shifted(data, p.rawShift));
  }
  std::uint8_t* dirs = optional + opt::kDataDirectories;
  put32(dirs + 8 * kDirResources + 4, p.layout.size);
  if (image.directories.size() > kDirSecurity) {
    // The certificate is left out of the output, so its directory entry is cleared whenever the
    // table is long enough to have one.
    put32(dirs + 8 * kDirSecurity, 0);
    put32(dirs + 8 * kDirSecurity + 4, 0);
  }
  const TDirectoryEntry relocations = image.directory(kDirRelocations);
  const auto relocationSection = image.sectionOf(relocations.address);
  if (relocations.address != 0 && relocationSection && *relocationSection > p.resources)
    put32(dirs + 8 * kDirRelocations, shifted(relocations.address, p.virtualShift));
  // The optional header follows the 20-byte COFF header, so this reaches the symbol table pointer
  // inside the COFF header.
  std::uint8_t* symbols = h.data() + image.optionalHeader - 20 + kCoffSymbolTable;
  // Moved only when it points at or past the old end of the resource section's raw data.
  if (get32(symbols) >= rawEnd(res)) put32(symbols, shifted(get32(symbols), p.rawShift));
  return h;
}

}  // namespace

void writeStampedImage(TInputFile& stub, const TPeImage& image, const std::vector<TResource>& resources,
                       const fs::path& out) {
  const TPlan p = plan(stub, image, resources);
  const TSection& res = image.sections[p.resources];
  const std::uint64_t sectionsEnd = image.endOfSections();
  TOutputFile file(out);
  file.write(newHeaders(image, p));
  file.copy(stub, image.headers.size(), res.rawPointer - image.headers.size());
  writeResources(file, p.layout);
  // Pads from the end of the layout up to the aligned new raw size.
  file.padTo(std::uint64_t{res.rawPointer} + p.newRawSize);
  // The later sections' raw data, which now lands rawShift further along.
  file.copy(stub, rawEnd(res), sectionsEnd - rawEnd(res));
  // An end of 0 means that no certificate range was found.
  if (p.certificate.end == 0) {
    file.copy(stub, sectionsEnd, image.fileSize - sectionsEnd);
  } else {
    // Copies the bytes after the sections up to the certificate and its zero padding, then
    // anything after the certificate.
    file.copy(stub, sectionsEnd, p.certificate.begin - sectionsEnd);
    file.copy(stub, p.certificate.end, image.fileSize - p.certificate.end);
  }
  file.finish(image.optionalHeader + opt::kCheckSum);
}

}  // namespace ws::pack
