/*
 * Checks the skin's double-size pictures against their design-size ones. For each _2X name in
 * kSkinPictures, a double-size picture is dropped with a warning when the skin replaced only its
 * design-size picture. Otherwise, where both are present, the PNG sizes are compared, and a
 * mismatch is refused through refuse. Sizes are read straight from the IHDR bytes without decoding
 * the image.
 */
#include "setup-pack/DoubleSizePictures.h"

#include <algorithm>

#include "common/TextHelpers.h"
#include "setup-pack/ProductResources.h"
#include "setup-pack/SkinPictures.h"
#include "vendorcheck/ConfigCheck.h"

namespace ws::pack {
namespace {

// The width sits at byte 16 (8-byte signature, 4-byte length, 4-byte type), and the height follows
// at byte 20.
constexpr std::size_t kIhdrWidth = 16;  // signature, chunk length and type

struct TPictureSize {
  std::uint32_t w = 0, h = 0;
};

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

TPictureSize pngSize(const TResource& r) {
  const TBytes png = r.data.load();
  // Files shorter than 24 bytes give 0x0, and a 0x0 base then matches only a 0x0 double, since 2·0
  // = 0.
  if (png.size() < kIhdrWidth + 8) return {};
  return {bigEndian32(png.data() + kIhdrWidth), bigEndian32(png.data() + kIhdrWidth + 4)};
}

std::string sizeText(TPictureSize s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Returns an empty name for a resource that is not a skin picture, so the warning's path ends at
// the folder.
const char* fileNameOf(const std::wstring& resourceName) {
  for (const auto& picture : kSkinPictures)
    if (sameTextIgnoringCase(picture.resourceName, resourceName)) return picture.fileName;
  return "";
}

bool given(const std::vector<std::wstring>& fromSkin, const std::wstring& name) {
  return std::any_of(fromSkin.begin(), fromSkin.end(), [&](const std::wstring& n) { return sameTextIgnoringCase(n, name); });
}

void removeFile(std::vector<TResource>& resources, const std::wstring& name) {
  // findFileResource points into the vector, and its distance from data() is the index to erase.
  if (const TResource* r = findFileResource(resources, name)) resources.erase(resources.begin() + (r - resources.data()));
}

}  // namespace

void matchDoubleSizePictures(std::vector<TResource>& resources, const std::vector<std::wstring>& fromSkin,
                             const std::filesystem::path& skinFolder, std::ostream& warnings) {
  for (const auto& picture : kSkinPictures) {
    const std::wstring big = picture.resourceName;
    if (!big.ends_with(kDoubleSizeSuffix)) continue;
    const std::wstring base = big.substr(0, big.size() - std::wstring(kDoubleSizeSuffix).size());
    // Only when the skin gave NAME but not NAME_2X and a NAME_2X resource is still present.
    if (given(fromSkin, base) && !given(fromSkin, big) && findFileResource(resources, big)) {
      removeFile(resources, big);
      warnings << vendor::displayPath(skinFolder / fileNameOf(base)) << ": warning: no " << picture.fileName
               << " beside it; finer screens show it scaled\n";
      continue;
    }
    const TResource* bigPicture = findFileResource(resources, big);
    const TResource* basePicture = findFileResource(resources, base);
    if (!bigPicture || !basePicture) continue;
    const TPictureSize b = pngSize(*basePicture), d = pngSize(*bigPicture);
    // Example: a base of 40x28 needs a double of exactly 80x56, so 80x57 is refused.
    if (d.w != 2 * b.w || d.h != 2 * b.h) {
      refuse(skinFolder / picture.fileName, "a picture of " + sizeText(d) + "; twice " + fileNameOf(base) + " is " +
                                                sizeText({2 * b.w, 2 * b.h}));
    }
  }
}

}  // namespace ws::pack
