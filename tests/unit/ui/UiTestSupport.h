#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/FakeResources.h"
#include "fakes/FakeWindowSystem.h"
#include "ui/Picture.h"

namespace ws::ui::test {

struct Rgba {
  std::uint8_t r, g, b, a;
};

// A PNG file of colour type 6 (channels 4) or 2 (channels 3).
std::vector<std::uint8_t> encodePng(int w, int h, int channels, const std::function<Rgba(int x, int y)>& pixel);
TPicture decoded(const std::vector<std::uint8_t>& png);
TPicture solid(int w, int h, Rgba c);
// Every skin picture under its resource name, type "file".
void addSkin(fakes::FakeResources& res);
// "bgpic@2x.png" is the resource "bgpic_2x", as the build embeds it.
std::wstring skinResourceName(const std::filesystem::path& file);

struct UiFixtureBase {
  fakes::FakeResources res;
  fakes::FakeWindowSystem windows;
  TUiContext ctx{res, windows};
};

}  // namespace ws::ui::test
