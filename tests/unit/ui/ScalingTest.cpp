// Forms drawn on screens finer than 96 dpi: the design scaled, pictures
// taken from their double-size pictures or resampled smoothly.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Canvas.h"
#include "ui/DesignPictures.h"
#include "ui/EmbeddedPictures.h"
#include "ui/UntMsgBox.h"

namespace ws::ui {
namespace {

using test::Rgba;

// Pure red, used as the fill colour whose pixels the tests look for.
constexpr TColor kRed = rgb(255, 0, 0);

// Scaling is by dpi / 96. Design 7 at 144 dpi is 10.5 device pixels, expected 11; -3 gives -4.5,
// expected -5. Going back rounds down: 11 * 96 / 144 = 7.33 gives 7, and -5 gives -3.33, which
// becomes -4.
TEST(Scaling, DesignUnitsToPixelsAndBack) {
  const struct {
    int dpi, design, device, backDown;
  } cases[] = {{96, 7, 7, 7}, {144, 7, 11, 7}, {144, 620, 930, 620}, {192, 408, 816, 408}, {120, 443, 554, 443},
               {144, -3, -5, -4}};
  for (const auto& c : cases) {
    // Encodes the row as one number, for example 144007 for 7 at 144 dpi.
    SCOPED_TRACE(c.dpi * 1000 + c.design);
    EXPECT_EQ(designToDevice(c.design, c.dpi), c.device);
    EXPECT_EQ(deviceToDesign(c.device, c.dpi), c.backDown);
  }
}

// Both rectangles map their shared edge at design 33 through designToDevice, so they meet with no
// gap or overlap. At 120 dpi, 33 * 1.25 = 41.25 gives 41: red ends at column 40 and white starts
// at 41.
TEST(Scaling, RectanglesOfNeighboursShareTheirEdgeAtEveryResolution) {
  for (int dpi : {96, 120, 144, 168, 192}) {
    TCanvas canvas(200, 40, nullptr, dpi);
    canvas.fillRect(makeBounds(0, 0, 33, 20), kRed);
    canvas.fillRect(makeBounds(33, 0, 33, 20), kColorWhite);
    const int edge = designToDevice(33, dpi);
    EXPECT_EQ(canvas.pixelAt(edge - 1, 5), kRed) << dpi;
    EXPECT_EQ(canvas.pixelAt(edge, 5), kColorWhite) << dpi;
  }
}

// At 192 dpi everything doubles. The child spans design 10 to 30, and the fill starts 5 inside it
// at design 15, so red covers device 30 to 59 and is clipped at 60.
TEST(Scaling, ChildCoordinatesAndClipScaleWithTheCanvas) {
  TCanvas canvas(100, 100, nullptr, 192);
  canvas.pushRect(makeBounds(10, 10, 20, 20));
  canvas.fillRect(makeBounds(5, 5, 100, 100), kRed);  // clipped to the child's 20 x 20
  canvas.popRect();
  EXPECT_EQ(canvas.pixelAt(30, 30), kRed);
  EXPECT_EQ(canvas.pixelAt(59, 59), kRed);
  EXPECT_NE(canvas.pixelAt(60, 60), kRed);
  EXPECT_NE(canvas.pixelAt(29, 29), kRed);
}

// At 96 dpi the 13-high font measures 6 per character. At 144 dpi the font is 19.5, made 20, with
// characters 10 wide. The design size 20 * 96 / 144 = 13.33 is rounded up to 14, so designToDevice
// gives 21, which holds the 20 device pixels.
TEST(Scaling, TextIsMeasuredAtTheScaledFontAndFitsItsDesignSize) {
  TFont font;
  font.height = 13;
  TCanvas at96(1, 1), at144(1, 1, nullptr, 144);
  EXPECT_EQ(at96.deviceTextExtent(font, L"ab"), (TSize{12, 13}));
  EXPECT_EQ(at144.deviceTextExtent(font, L"ab"), (TSize{20, 20}));  // a 20-pixel font, characters 10 wide
  const TSize design = at144.textExtent(font, L"ab");
  EXPECT_EQ(design, (TSize{14, 14}));
  EXPECT_GE(designToDevice(design.cx, 144), 20) << "the design size holds the scaled text";
}

TEST(Scaling, ADoubleSizePictureIsTakenAsItIsAtTwiceTheResolution) {
  TPicture pic = test::solid(4, 2, {255, 0, 0, 255});
  pic.setDoubleSize(test::solid(8, 4, {0, 0, 255, 255}));
  TCanvas at192(20, 10, nullptr, 192), at96(20, 10);
  // At 192 dpi, design (1, 1) of size 4 x 2 covers device columns 2 to 9 and rows 2 to 5; the 8 x
  // 4 blue double-size picture fills it pixel for pixel.
  at192.drawPicture(pic, makeBounds(1, 1, 4, 2));
  at96.drawPicture(pic, makeBounds(1, 1, 4, 2));
  EXPECT_EQ(at192.pixelAt(2, 2), rgb(0, 0, 255));
  EXPECT_EQ(at192.pixelAt(9, 5), rgb(0, 0, 255));
  EXPECT_NE(at192.pixelAt(10, 6), rgb(0, 0, 255));
  EXPECT_EQ(at96.pixelAt(1, 1), kRed) << "96 dpi draws the design-size picture";
}

// A picture black on the left half, white on the right.
TPicture halves(int w, int h) {
  // Columns below w / 2 are black and the rest white; for width 20 the edge falls between columns
  // 9 and 10.
  return test::decoded(test::encodePng(w, h, 4, [w](int x, int) {
    const std::uint8_t v = x < w / 2 ? 0 : 255;
    return Rgba{v, v, v, 255};
  }));
}

TEST(Scaling, WithoutADoubleSizePictureTheScaleIsSmoothNotBlocky) {
  // The 20 x 4 picture is drawn at 30 x 6 device pixels. Smooth resampling must leave at least one
  // grey in row 3 near the middle, while columns near the ends stay pure black or pure white.
  TCanvas canvas(30, 6, nullptr, 144);
  canvas.drawPicture(halves(20, 4), makeBounds(0, 0, 20, 4));
  int greys = 0;
  for (int x = 0; x < 30; ++x) {
    const int v = redOf(canvas.pixelAt(x, 3));
    if (v > 20 && v < 235) ++greys;
  }
  // Nearest neighbour would give only black and white.
  EXPECT_GE(greys, 1);
  EXPECT_LT(redOf(canvas.pixelAt(2, 3)), 20);
  EXPECT_GT(redOf(canvas.pixelAt(27, 3)), 235);
}

TEST(Scaling, ResampledSizesAreKeptUntilThePictureChanges) {
  TPicture pic = halves(10, 2);
  // Asking again for the same size returns the same object, which shows the resampled copy is
  // kept.
  const TPicture* first = &pic.resampled(15, 3);
  EXPECT_EQ(first, &pic.resampled(15, 3));
  EXPECT_EQ(&pic.resampled(10, 2), &pic) << "its own size is the picture itself";
  // Writing pixels directly must drop the kept copy: after column 0 is made red in both rows, the
  // next resampling shows red near 255 at (0, 0).
  pic.pixel(0, 0)[0] = 255;
  pic.pixel(0, 1)[0] = 255;
  EXPECT_GT(pic.resampled(15, 3).pixel(0, 0)[0], 200) << "the change reaches the next resampling";
}

TEST(Scaling, AStripsDoubleSizePictureIsCutWithIt) {
  // The strip has a double-size picture, and splitStrip cuts it along with the strip, giving each
  // frame its own 80 x 56 double picture.
  const TPicture strip = closeButtonStrip();
  ASSERT_NE(strip.doubleSize(), nullptr);
  std::array<TPicture, 4> frames;
  TPicture* targets[] = {&frames[0], &frames[1], &frames[2], &frames[3]};
  splitStrip(strip, 4, TStripAlpha::ByColorType, targets);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(frames[i].doubleSize(), nullptr);
    EXPECT_EQ(frames[i].doubleSize()->width(), 80);
    EXPECT_EQ(frames[i].doubleSize()->height(), 56);
  }
  EXPECT_EQ(frames[1].doubleSize()->pixel(0, 0)[0], 243) << "the hover frame's red ground";
  EXPECT_EQ(frames[2].doubleSize()->pixel(0, 0)[0], 197);
}

TEST(Scaling, CodeDrawnPicturesComeInBothSizes) {
  // Each code-drawn picture comes with a double of exactly twice its width and height.
  for (const TPicture& p : {closeCrossPicture(), closeButtonStrip(), shadedEdgePicture()}) {
    ASSERT_NE(p.doubleSize(), nullptr);
    EXPECT_EQ(p.doubleSize()->width(), 2 * p.width());
    EXPECT_EQ(p.doubleSize()->height(), 2 * p.height());
  }
  const TPicture cross = closeCrossPicture();
  // The centre at (20, 14) is opaque and corresponds to (40, 28) in the double; the double's
  // corner (2, 2) is transparent.
  EXPECT_EQ(cross.pixel(20, 14)[3], 255) << "the cross's centre";
  EXPECT_EQ(cross.doubleSize()->pixel(40, 28)[3], 255);
  EXPECT_EQ(cross.doubleSize()->pixel(2, 2)[3], 0);
}

class DoubleSizeResources : public ::testing::Test, protected test::UiFixtureBase {};

TEST_F(DoubleSizeResources, TheLoadersTakeTheDoubleSizePictureOnlyWhenItIsTwiceTheSize) {
  // Each resource is named "_2X" after its design-size name. Only an 8 x 4 double for a 4 x 2
  // picture is taken. ICON_2X at 9 x 4 is ignored, PLAIN has no double, and BROKEN_2X does not
  // decode, yet BROKEN itself still loads.
  const auto png = [](int w, int h) { return test::encodePng(w, h, 4, [](int, int) { return Rgba{1, 2, 3, 255}; }); };
  res.add(L"LOGO", L"FILE", png(4, 2));
  res.add(L"LOGO_2X", L"FILE", png(8, 4));
  res.add(L"ICON", L"FILE", png(4, 2));
  res.add(L"ICON_2X", L"FILE", png(9, 4));
  res.add(L"PLAIN", L"FILE", png(4, 2));
  res.add(L"BROKEN", L"FILE", png(4, 2));
  res.add(L"BROKEN_2X", L"FILE", std::vector<std::uint8_t>(30, 7));
  const struct {
    const wchar_t* name;
    int doubleWidth;  // 0: none
  } cases[] = {{L"logo", 8}, {L"icon", 0}, {L"plain", 0}, {L"broken", 0}};
  for (const auto& c : cases) {
    // Widens nothing: copies each character into a narrow string, which is enough for these ASCII
    // names in the trace.
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    TPicture pic;
    loadResourcePicture(res, pic, c.name, L"file");
    EXPECT_EQ(pic.width(), 4);
    EXPECT_EQ(pic.doubleSize() ? pic.doubleSize()->width() : 0, c.doubleWidth);
    TImage image(nullptr);
    loadResourceImage(res, image, c.name, L"file");
    EXPECT_EQ(image.picture().doubleSize() ? image.picture().doubleSize()->width() : 0, c.doubleWidth);
  }
}

class ScaledForms : public ::testing::Test, protected test::UiFixtureBase {
protected:
  // Registers the skin resources in the constructor, so they are in place before each test body
  // runs.
  ScaledForms() { test::addSkin(res); }
};

TEST_F(ScaledForms, AMessageBoxAt150PercentIsItsDesignScaled) {
  TFrmMsgBox box(ctx, L"m");
  // The message box's design size of 442 x 192 at 144 dpi is a 663 x 288 device canvas.
  TCanvas canvas(designToDevice(442, 144), designToDevice(192, 144), nullptr, 144);
  box.adjustSize(canvas);
  box.paint(canvas);
  EXPECT_EQ(canvas.pixelAt(300, 180), rgb(255, 255, 255)) << "the white panel of msgbox";
  // The 36 design rows of the title band are 54 device rows, so row 20 is inside the band and row
  // 56 just below it is white.
  EXPECT_EQ(canvas.pixelAt(300, 20), rgb(0xF0, 0xF0, 0xF0)) << "its grey title band, 36 rows at design size";
  EXPECT_EQ(canvas.pixelAt(300, 56), rgb(255, 255, 255));
  // The button's design point (190, 152) is device (285, 228).
  const TColor button = canvas.pixelAt(designToDevice(190, 144), designToDevice(152, 144));
  EXPECT_GT(blueOf(button), redOf(button) + 60) << "the OK button where its design puts it";
  // The icon, drawn from its double-size picture.
  EXPECT_NE(canvas.pixelAt(designToDevice(45, 144), designToDevice(88, 144)), rgb(255, 255, 255));
}

}  // namespace
}  // namespace ws::ui
