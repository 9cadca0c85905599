// The vendor's files the packer accepts and refuses before writing anything.
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "FakeProgram.h"
#include "setup-pack/Inputs.h"

namespace ws::pack {
namespace {

using testing::TScratch;

// Encodes a 4-by-4 picture with every sample 0x80 as PNG in memory. The stb callback appends each
// piece it is handed to out, and the row stride is 4 * channels bytes, so png(4) gives RGBA and
// png(1) grey.
TBytes png(int channels) {
  std::vector<std::uint8_t> pixels(4 * 4 * channels, 0x80);
  TBytes out;
  stbi_write_png_to_func([](void* context, void* data, int size) {
    auto* bytes = static_cast<TBytes*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  }, &out, 4, 4, channels, pixels.data(), 4 * channels);
  return out;
}

TEST(SkinPictures, OnlyDecodablePngsOfEightBitDepth) {
  TBytes sixteenBit = png(4);
  // Byte 24 of a PNG is the IHDR bit-depth field (8 signature bytes, then length, type, width and
  // height of 4 bytes each), so the file stays well formed but becomes 16-bit.
  sixteenBit[24] = 16;
  TBytes cut = png(4);
  // Dropping 20 bytes removes the 12-byte IEND chunk and the last 8 bytes before it.
  cut.resize(cut.size() - 20);
  struct Case { const char* what; TBytes bytes; const char* says; };
  const Case cases[] = {
      {"RGBA", png(4), ""},
      {"grey", png(1), ""},
      {"16-bit", sixteenBit, "a PNG of 16-bit depth"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG picture"},
      {"a cut-off PNG", cut, "a damaged PNG picture"},
  };
  for (const auto& c : cases) {
    TScratch scratch;
    const auto file = scratch.write("logo.png", c.bytes);
    // The EXPECT inside only counts when readSkinPicture returns, so an accepted picture must come
    // back byte for byte; said holds the refusal text, and it is empty when there was none.
    const std::string said = testing::refusalOf([&] { EXPECT_EQ(readSkinPicture(file), c.bytes); });
    if (*c.says) {
      EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
      // rfind with start 0 can only match at position 0, so this checks that the message begins
      // with the path followed by ": error: ".
      EXPECT_EQ(said.rfind(file.string() + ": error: ", 0), 0u) << "names the file: " << said;
    } else {
      EXPECT_EQ(said, "") << c.what;
    }
  }
}

TEST(Package, OnlyZipArchivesTheInstallerCanOpen) {
  const TBytes emptyArchive = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  TBytes wrongDirectory = emptyArchive;
  wrongDirectory[10] = 1;  // one entry, but no directory
  wrongDirectory[12] = 46;
  struct Case { const char* what; TBytes bytes; bool accepted; };
  const Case cases[] = {
      {"an empty archive", emptyArchive, true},
      {"text", {'n', 'o', 't', ' ', 'z', 'i', 'p'}, false},
      {"a directory that is not there", wrongDirectory, false},
  };
  for (const auto& c : cases) {
    TScratch scratch;
    TInputFile file(scratch.write("pkg.zip", c.bytes));
    const std::string said = testing::refusalOf([&] { checkPackage(file); });
    EXPECT_EQ(said.empty(), c.accepted) << c.what << ": " << said;
    if (!c.accepted) {
      EXPECT_NE(said.find("not a ZIP archive"), std::string::npos) << said;
    }
  }
}

TEST(Icon, PicturesOfAnIcoFile) {
  // A header, one directory entry and four data bytes; the entry's offset 22 points just past
  // itself, so its picture is exactly 'abcd' in a 26-byte file.
  const TBytes oneImage = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 22, 0, 0, 0, 'a', 'b', 'c', 'd'};
  TBytes beyond = oneImage;
  beyond[14] = 40;  // 40 bytes of data in a 26-byte file
  TBytes cursor = oneImage;
  cursor[2] = 2;
  struct Case { const char* what; TBytes bytes; const char* says; };
  const Case cases[] = {
      {"one picture", oneImage, ""},
      {"a picture beyond the file", beyond, "a damaged icon file"},
      {"a cursor", cursor, "not an icon file"},
      {"nothing", {}, "not an icon file"},
  };
  for (const auto& c : cases) {
    TScratch scratch;
    const auto file = scratch.write("p.ico", c.bytes);
    std::vector<TIconImage> images;
    const std::string said = testing::refusalOf([&] { images = readIconFile(file); });
    if (*c.says) {
      EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    } else {
      ASSERT_EQ(images.size(), 1u) << said;
      EXPECT_EQ(images[0].data, (TBytes{'a', 'b', 'c', 'd'}));
      // The entry kept is bytes 6 to 17, the first 12 of the 16-byte directory entry, leaving out
      // the 4-byte offset that follows them.
      EXPECT_EQ(images[0].entry, TBytes(oneImage.begin() + 6, oneImage.begin() + 18));
    }
  }
}

}  // namespace
}  // namespace ws::pack
