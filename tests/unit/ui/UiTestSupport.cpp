/*
 * Builds pictures and resources for UI tests. encodePng turns a per-pixel callback into PNG bytes
 * with stb_image_write, and decoded and solid pass such bytes through TPicture::decodePng. addSkin
 * reads every .png in the skin folder into a fake resource set, under the name that
 * skinResourceName derives from the file name.
 */
#include "UiTestSupport.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/TextHelpers.h"
#include "ui/EmbeddedPictures.h"

namespace ws::ui::test {

std::vector<std::uint8_t> encodePng(int w, int h, int channels, const std::function<Rgba(int, int)>& pixel) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba c = pixel(x, y);
      // Pixels go in row by row with x as the inner loop, so the encoder's row stride is w *
      // channels; with channels 4 the alpha byte follows each RGB triple.
      raw.insert(raw.end(), {c.r, c.g, c.b});
      if (channels == 4) raw.push_back(c.a);
    }
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(raw.data(), w * channels, w, h, channels, &len);
  // The encoder's buffer is copied into the vector, then released with the library's own free
  // macro.
  std::vector<std::uint8_t> out(png, png + len);
  STBIW_FREE(png);
  return out;
}

TPicture decoded(const std::vector<std::uint8_t>& png) { return TPicture::decodePng(png); }

TPicture solid(int w, int h, Rgba c) {
  return decoded(encodePng(w, h, 4, [c](int, int) { return c; }));
}

std::wstring skinResourceName(const std::filesystem::path& file) {
  return replaceAllText(file.stem().wstring(), L"@2x", kDoubleSizeSuffix, true);
}

void addSkin(fakes::FakeResources& res) {
  for (const auto& entry : std::filesystem::directory_iterator(WS_SKIN_DIR)) {
    if (entry.path().extension() != ".png") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.add(skinResourceName(entry.path()), L"file", std::move(data));
  }
}

}  // namespace ws::ui::test
