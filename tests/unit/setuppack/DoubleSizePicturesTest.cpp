// A skin's double-size pictures: twice their design-size picture, and a
// vendor's own picture is never shown as the stub's sample at finer screens.
#include <gtest/gtest.h>

#include <sstream>

#include "FakeProgram.h"
#include "setup-pack/DoubleSizePictures.h"
#include "setup-pack/ProductResources.h"

namespace ws::pack {
namespace {

// The first 24 bytes of a PNG: signature and the IHDR chunk's size fields.
TBytes pngOfSize(std::uint32_t w, std::uint32_t h) {
  TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h})
    for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<std::uint8_t>(v >> shift));
  png.insert(png.end(), {8, 6, 0, 0, 0});
  return png;
}

TEST(DoubleSizePictures, KeptDroppedOrRefused) {
  struct Case {
    const char* what;
    std::vector<std::wstring> fromSkin;
    std::uint32_t baseSize, bigSize;  // square pictures as they stand after the skin was put in
    bool bigKept;
    bool warned;
    bool refused;
  };
  const Case cases[] = {
      {"the stub's pair", {}, 96, 192, true, false, false},
      {"the skin's pair", {L"LOGO", L"LOGO_2X"}, 96, 192, true, false, false},
      {"the skin's picture without its double", {L"LOGO"}, 96, 192, false, true, false},
      {"only the double from the skin, of the stub's picture", {L"LOGO_2X"}, 96, 192, true, false, false},
      {"a double of the wrong size", {L"LOGO", L"LOGO_2X"}, 96, 190, true, false, true},
      {"the skin's smaller picture with the stub's double", {L"LOGO_2X"}, 96, 96, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TResource> resources;
    putFileResource(resources, L"LOGO", TBlob::ofBytes(pngOfSize(c.baseSize, c.baseSize)));
    putFileResource(resources, L"LOGO_2X", TBlob::ofBytes(pngOfSize(c.bigSize, c.bigSize)));
    putFileResource(resources, L"CONFIGFILE", TBlob::ofBytes({'{', '}'}));
    std::ostringstream warnings;
    const std::string refusal =
        testing::refusalOf([&] { matchDoubleSizePictures(resources, c.fromSkin, "skin", warnings); });
    EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
    if (c.refused) {
      EXPECT_NE(refusal.find("logo@2x.png"), std::string::npos) << refusal;
      continue;
    }
    EXPECT_EQ(findFileResource(resources, L"LOGO_2X") != nullptr, c.bigKept);
    EXPECT_NE(findFileResource(resources, L"LOGO"), nullptr);
    EXPECT_NE(findFileResource(resources, L"CONFIGFILE"), nullptr);
    EXPECT_EQ(warnings.str().find("no logo@2x.png beside it") != std::string::npos, c.warned) << warnings.str();
  }
}

}  // namespace
}  // namespace ws::pack
