/*
 * Checks the vendor's skin pictures, package and icon before anything is written, refusing with
 * the file's name at the first problem. Pictures and icons are read whole through readSmallFile,
 * which caps them at 64 MiB. The package is not loaded: TZipSource hands the ZIP reader random
 * reads on the open TInputFile, so only its central directory is read.
 */
#include "setup-pack/Inputs.h"

#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "package/MyZip.h"

namespace ws::pack {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kIhdrDepth = 24;  // signature, chunk length and type, width, height
constexpr std::size_t kIconHeader = 6;
constexpr std::size_t kIconEntry = 16;
constexpr std::uint16_t kIconKind = 1;
// 64 << 20 is 67,108,864 bytes; a larger file is refused before any of it is read.
constexpr std::uint64_t kMostPictureBytes = 64ull << 20;

TBytes readSmallFile(const fs::path& file, const char* what) {
  TInputFile in(file);
  if (in.size() > kMostPictureBytes) refuse(file, std::string("too large for ") + what);
  return in.readAll();
}

// Holds a reference, so the TInputFile must outlive it; in checkPackage both live only for that
// call.
class TZipSource final : public IArchiveFile {
public:
  explicit TZipSource(TInputFile& file) : file_(file) {}
  std::uint64_t size() const override { return file_.size(); }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    return file_.readAt(offset, buffer, count);
  }

private:
  TInputFile& file_;
};

}  // namespace

TBytes readSkinPicture(const fs::path& file) {
  TBytes png = readSmallFile(file, "a skin picture");
  // At least 25 bytes so that png[24] can be read; the chunk type sits at offset 12, after the
  // 8-byte signature and the 4-byte length.
  if (png.size() < kIhdrDepth + 1 || std::memcmp(png.data(), kPngSignature, sizeof kPngSignature) != 0 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    refuse(file, "not a PNG picture");
  if (png[kIhdrDepth] != 8)
    refuse(file, "a PNG of " + std::to_string(png[kIhdrDepth]) + "-bit depth; the program draws 8-bit pictures only");
  int width = 0, height = 0, channels = 0;
  // Decoding to 4 channels only proves the data decodes; the pixels are freed and the file's own
  // bytes are returned.
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
  if (!pixels) refuse(file, std::string("a damaged PNG picture (") + stbi_failure_reason() + ")");
  stbi_image_free(pixels);
  return png;
}

std::uint64_t checkPackage(TInputFile& file) {
  TZipSource source(file);
  TNoMessageDispatcher noWindow;
  TMyZip zip(source, noWindow);
  if (!zip.readDirectory()) refuse(file.path(), "not a ZIP archive (or its central directory is damaged)");
  return zip.entries().size();
}

std::vector<TIconImage> readIconFile(const fs::path& file) {
  const TBytes ico = readSmallFile(file, "an icon");
  // The header's three 16-bit fields must be 0, the icon kind and a nonzero count.
  if (ico.size() < kIconHeader || get16(ico.data()) != 0 || get16(ico.data() + 2) != kIconKind || get16(ico.data() + 4) == 0)
    refuse(file, "not an icon file (.ico)");
  const std::size_t count = get16(ico.data() + 4);
  // Three pictures, for example, need 6 + 3 * 16 = 54 bytes of directory.
  if (ico.size() < kIconHeader + count * kIconEntry) refuse(file, "a damaged icon file");
  std::vector<TIconImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = ico.data() + kIconHeader + i * kIconEntry;
    const std::uint32_t size = get32(e + 8);
    const std::uint32_t offset = get32(e + 12);
    // Testing size against ico.size() - offset, after offset <= ico.size(), keeps offset + size
    // from wrapping around.
    if (size == 0 || offset > ico.size() || size > ico.size() - offset) refuse(file, "a damaged icon file");
    // Only the first 12 bytes of the 16-byte entry are kept; the picture's bytes go into data.
    images.push_back({TBytes(e, e + 12), TBytes(ico.begin() + offset, ico.begin() + offset + size)});
  }
  return images;
}

}  // namespace ws::pack
