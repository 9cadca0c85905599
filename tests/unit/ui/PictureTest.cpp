/*
 * Checks three things: decoding PNG data into TPicture, cutting a horizontal strip into up to four
 * frame targets with splitStrip, and loading pictures from named resources. Test strips come from
 * columnStrip, which puts the column in red and the row in green, so any pixel of a cut frame
 * shows where it came from. The SplitCase table drives one strip-splitting run per row, and each
 * target that should get no frame must still equal the untouched 3 x 3 picture. The resource tests
 * share a fixture whose SetUp registers a good and an undecodable resource before each test.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "common/AppError.h"
#include "ui/EmbeddedPictures.h"

namespace ws::ui {
namespace {

using test::Rgba;

// Each strip pixel encodes its own column so a frame shows where it was cut.
std::vector<std::uint8_t> columnStrip(int w, int h, int channels) {
  // Alpha is 100 + x % 100, so column 5 reads 105, as checked below; every strip width used here
  // stays under 256, so the red byte holds the column exactly.
  return test::encodePng(w, h, channels, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, static_cast<std::uint8_t>(100 + x % 100)};
  });
}

TEST(Picture, DecodesSizePixelsAndColorType) {
  const TPicture rgba = test::decoded(columnStrip(12, 3, 4));
  EXPECT_EQ(rgba.width(), 12);
  EXPECT_EQ(rgba.height(), 3);
  EXPECT_EQ(rgba.colorType(), kPngRgba);
  EXPECT_EQ(rgba.pixel(5, 2)[0], 5);
  EXPECT_EQ(rgba.pixel(5, 2)[3], 105);
  const TPicture rgb = test::decoded(columnStrip(12, 3, 3));
  EXPECT_EQ(rgb.colorType(), kPngRgb);
  // A three-channel strip still decodes with four bytes per pixel, and its alpha reads fully
  // opaque.
  EXPECT_EQ(rgb.pixel(5, 2)[3], 255);
}

TEST(Picture, DataThatIsNoPngRaisesTheProgramsError) {
  // Both 64 bytes of filler and empty input must throw the program's own EAppError.
  const std::vector<std::uint8_t> junk(64, 0x42);
  EXPECT_THROW(TPicture::decodePng(junk), EAppError);
  EXPECT_THROW(TPicture::decodePng({}), EAppError);
}

struct SplitCase {
  const char* what;
  int stripWidth;
  int channels;
  int frames;
  TStripAlpha alpha;
  int frameWidth;      // expected width of every cut frame
  int framesCut;       // targets that receive a frame
  // When true, frame alpha equals the strip's alpha at the same source pixel; when false, it is 0.
  bool alphaCopied;
};

class StripSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StripSplitting, CutsFramesIntoTargets) {
  const SplitCase& c = GetParam();
  // Every strip is 28 rows tall, which is also the height each cut frame must keep.
  const TPicture strip = test::decoded(columnStrip(c.stripWidth, 28, c.channels));
  const TPicture untouched = test::solid(3, 3, {1, 2, 3, 255});
  // All four targets start as copies of the 3 x 3 picture, so a target that splitStrip skipped is
  // detected by equality.
  std::array<TPicture, 4> targets{untouched, untouched, untouched, untouched};
  TPicture* ptrs[] = {&targets[0], &targets[1], &targets[2], &targets[3]};
  splitStrip(strip, c.frames, c.alpha, ptrs);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (i >= c.framesCut) {
      EXPECT_EQ(targets[i], untouched);
      continue;
    }
    const TPicture& f = targets[i];
    ASSERT_EQ(f.width(), c.frameWidth);
    EXPECT_EQ(f.height(), 28);
    EXPECT_EQ(f.colorType(), kPngRgba);
    for (int x : {0, c.frameWidth - 1}) {
      // Red is the source column: frame 2 of 40-wide frames at x = 39 must read 2 * 40 + 39 = 119.
      EXPECT_EQ(f.pixel(x, 9)[0], i * c.frameWidth + x);
      EXPECT_EQ(f.pixel(x, 9)[1], 9);
      EXPECT_EQ(f.pixel(x, 9)[3], c.alphaCopied ? strip.pixel(i * c.frameWidth + x, 9)[3] : 0);
    }
  }
}

// Frame width is the strip width divided by the frame count, truncated: 161 / 4 gives 40 and
// leaves column 160 unused, and 160 / 2 gives 80. A count of zero, or of more frames than the four
// targets, leaves every target as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripSplitting,
    ::testing::Values(SplitCase{"four frames", 160, 4, 4, TStripAlpha::ByColorType, 40, 4, true},
                      SplitCase{"odd width drops the last column", 161, 4, 4, TStripAlpha::ByColorType, 40, 4, true},
                      SplitCase{"three frames leave the fourth", 120, 4, 3, TStripAlpha::ByColorType, 40, 3, true},
                      SplitCase{"no alpha gives transparent frames", 160, 4, 4, TStripAlpha::Never, 40, 4, false},
                      SplitCase{"alpha always", 160, 4, 4, TStripAlpha::Always, 40, 4, true},
                      SplitCase{"RGB strip has no alpha to copy", 160, 3, 4, TStripAlpha::ByColorType, 40, 4, false},
                      SplitCase{"RGB strip under alpha always", 160, 3, 2, TStripAlpha::Always, 80, 2, false},
                      SplitCase{"zero frames cut nothing", 160, 4, 0, TStripAlpha::ByColorType, 0, 0, false},
                      SplitCase{"more frames than targets cut nothing", 160, 4, 5, TStripAlpha::ByColorType, 0, 0, false}),
    [](const auto& info) {
      std::string n = info.param.what;
      // gtest test names may hold only letters, digits and underscores, so every other character
      // of the description becomes '_'.
      for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(StripSplittingEmpty, EmptyStripChangesNothing) {
  TPicture target = test::solid(2, 2, {9, 9, 9, 255});
  TPicture* ptrs[] = {&target};
  // A default-constructed picture as the strip must leave the 2 x 2 target at its size.
  splitStrip(TPicture(), 1, TStripAlpha::Always, ptrs);
  EXPECT_EQ(target.width(), 2);
}

class ResourceLoaders : public ::testing::Test, protected test::UiFixtureBase {
protected:
  void SetUp() override {
    // Registered in upper case, while the tests look the resource up as "logo", "Logo" and "File".
    res.add(L"LOGO", L"FILE", test::encodePng(4, 2, 4, [](int, int) { return Rgba{1, 2, 3, 4}; }));
    res.add(L"broken", L"file", std::vector<std::uint8_t>(40, 0x11));
  }
};

TEST_F(ResourceLoaders, NameAndTypeInAnyCaseFindTheResource) {
  TPicture pic;
  loadResourcePicture(res, pic, L"logo", L"file");
  EXPECT_EQ(pic.width(), 4);
  TImage image(nullptr);
  // With auto-size on, the image takes the 4 x 2 size of the loaded picture.
  image.setAutoSize(true);
  loadResourceImage(res, image, L"Logo", L"File");
  EXPECT_EQ(image.picture().width(), 4);
  EXPECT_EQ(image.width(), 4);
  EXPECT_EQ(image.height(), 2);
}

TEST_F(ResourceLoaders, FailuresRaiseAndLeaveTheTargetAsItWas) {
  const TPicture before = test::solid(3, 3, {5, 5, 5, 255});
  TPicture pic = before;
  TImage image(nullptr);
  image.setPicture(before);
  try {
    loadResourcePicture(res, pic, L"nope", L"file");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    // The message carries the requested name as given.
    EXPECT_EQ(e.message(), L"Resource nope not found");
  }
  EXPECT_THROW(loadResourceImage(res, image, L"nope", L"file"), EAppError);
  EXPECT_THROW(loadResourcePicture(res, pic, L"broken", L"file"), EAppError);
  EXPECT_THROW(loadResourceImage(res, image, L"broken", L"file"), EAppError);
  // Four failed loads, two missing and two undecodable, must leave both targets equal to the
  // picture they held before.
  EXPECT_EQ(pic, before);
  EXPECT_EQ(image.picture(), before);
}

TEST_F(ResourceLoaders, HoverPictureOfTheDialogButtonKeepsItsOwnSize) {
  test::addSkin(res);
  TPicture pic;
  // The skin's hover picture loads at 200 x 48.
  loadResourcePicture(res, pic, L"btn_msg_over", L"file");
  EXPECT_EQ(pic.width(), 200);
  EXPECT_EQ(pic.height(), 48);
}

}  // namespace
}  // namespace ws::ui
