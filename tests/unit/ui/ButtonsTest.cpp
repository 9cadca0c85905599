/*
 * Drives two image buttons and the picture-placement helpers through their mouse, enable and hold
 * states. TImgBtnEx cuts a horizontal strip into equal frames and shows the frame of its current
 * state. TTextImageButton keeps separate normal, over, down and disabled pictures and shows one of
 * them as actualBitmap. The parameterised suites feed a space-separated script of event words
 * through run(), which maps each word to a handler call. They then identify the shown picture by
 * the red channel of pixel (0,0) and count clicks. The remaining tests check pictureDrawingRect,
 * captionRect and painting on a test canvas whose font width is fixed per character.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "UiTestSupport.h"
#include "ui/ImgBtnEx.h"
#include "ui/TextImageButton.h"

namespace ws::ui {
namespace {

using test::Rgba;

// A strip whose frame i is filled with red value base + 10 * i.
TPicture bandStrip(int frames, int base) {
  // Each frame is 40 by 28 pixels and x / 40 is its index, so in bandStrip(4, 50) frame 2 is red
  // 70. base + 10 * (frames - 1) must stay at most 255.
  return test::decoded(test::encodePng(40 * frames, 28, 4, [base](int x, int) {
    return Rgba{static_cast<std::uint8_t>(base + 10 * (x / 40)), 0, 0, 255};
  }));
}

// Splits on whitespace; an empty string gives no words, which makes the "" cases run no events.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ---- TImgBtnEx ----

struct ImgBtnCase {
  // Space-separated event words that run() understands.
  const char* events;
  int shownRed;  // red value of the frame shown afterwards
  int clicks;
};

// Strip set 0 is the normal set and set 1 the "new" set, selected with setNewStatus.
class ImgBtnExStates : public ::testing::TestWithParam<ImgBtnCase> {
protected:
  ImgBtnExStates() {
    btn.setPicNewStatus(bandStrip(4, 50));    // set 1: 50 normal, 60 hover, 70 pressed, 80 disabled
    btn.setPicMultiStatus(bandStrip(4, 10));  // set 0: 10, 20, 30, 40; selected
    // onClick counts clicks only; the picture is checked after the whole script has run.
    btn.onClick = [this](TComponent*) { ++clicks; };
  }
  // "up" releases inside the button (last argument true), while "upOutside" releases at x = 99,
  // past the 40-pixel frame, with false. An unknown word fails the test through FAIL(), which
  // leaves run() early.
  void run(const std::string& events) {
    for (const std::string& e : words(events)) {
      if (e == "enter") btn.handleMouseEnter();
      else if (e == "leave") btn.handleMouseLeave();
      else if (e == "down") btn.handleMouseDown(TMouseButton::Left, 0, 5, 5);
      else if (e == "up") btn.handleMouseUp(TMouseButton::Left, 0, 5, 5, true);
      else if (e == "upOutside") btn.handleMouseUp(TMouseButton::Left, 0, 99, 5, false);
      else if (e == "rdown") btn.handleMouseDown(TMouseButton::Right, 0, 5, 5);
      else if (e == "rup") btn.handleMouseUp(TMouseButton::Right, 0, 5, 5, true);
      else if (e == "disable") btn.setEnabled(false);
      else if (e == "enable") btn.setEnabled(true);
      else if (e == "hold") btn.setDownStatus(true);
      else if (e == "release") btn.setDownStatus(false);
      else if (e == "new") btn.setNewStatus(true);
      else if (e == "old") btn.setNewStatus(false);
      else FAIL() << "unknown event " << e;
    }
  }
  TImgBtnEx btn{nullptr};
  int clicks = 0;
};

// Each frame has its own red value, so pixel (0,0) tells which frame is shown.
TEST_P(ImgBtnExStates, ShowsTheFrameOfItsState) {
  run(GetParam().events);
  ASSERT_FALSE(btn.picture().empty());
  EXPECT_EQ(btn.picture().pixel(0, 0)[0], GetParam().shownRed);
  EXPECT_EQ(clicks, GetParam().clicks);
}

// For example, "enter down leave enter" shows 30 again because the press is still held, while
// "down" alone stays at 10 until the pointer enters. "hold" pins the pressed frame 30 through
// enter and leave, and "hold release" returns to 10. "new" switches to set 1, so "new disable"
// shows 80; "new hold old" shows set 0's pressed frame 30. Right-button presses neither press nor
// click, and a disabled button shows frame 3 (40) and ignores clicks.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ImgBtnExStates,
    ::testing::Values(ImgBtnCase{"", 10, 0}, ImgBtnCase{"enter", 20, 0}, ImgBtnCase{"enter down", 30, 0},
                      ImgBtnCase{"enter down up", 20, 1}, ImgBtnCase{"enter down up leave", 10, 1},
                      ImgBtnCase{"enter down leave", 10, 0}, ImgBtnCase{"enter down leave upOutside", 10, 0},
                      ImgBtnCase{"enter down leave enter", 30, 0}, ImgBtnCase{"down", 10, 0},
                      ImgBtnCase{"down enter", 30, 0}, ImgBtnCase{"enter rdown", 20, 0},
                      ImgBtnCase{"enter rdown rup", 20, 0}, ImgBtnCase{"disable", 40, 0},
                      ImgBtnCase{"disable enter down up", 40, 0}, ImgBtnCase{"disable enable", 10, 0},
                      ImgBtnCase{"enter down disable enable enter", 20, 0}, ImgBtnCase{"hold", 30, 0},
                      ImgBtnCase{"hold enter leave", 30, 0}, ImgBtnCase{"hold enter down up", 30, 1},
                      ImgBtnCase{"hold release", 10, 0}, ImgBtnCase{"hold release enter", 30, 0},
                      ImgBtnCase{"new", 50, 0}, ImgBtnCase{"new enter", 60, 0}, ImgBtnCase{"new hold old", 30, 0},
                      ImgBtnCase{"new disable", 80, 0}, ImgBtnCase{"new old enter", 20, 0}));

// With only three frames there is no disabled frame, so disabling falls back to the normal frame
// 10.
TEST(ImgBtnEx, ThreeFramesLeaveNoDisabledLook) {
  TImgBtnEx btn(nullptr);
  btn.setPicSplitNum(3);
  btn.setPicMultiStatus(bandStrip(3, 10));
  EXPECT_TRUE(btn.disabledPic(0).empty());
  btn.setEnabled(false);
  EXPECT_EQ(btn.picture().pixel(0, 0)[0], 10);
}

// Handlers receive the message code that matches each event, in order of occurrence.
TEST(ImgBtnEx, OwnEventsGetTheRawMessage) {
  TImgBtnEx btn(nullptr);
  btn.setPicMultiStatus(bandStrip(4, 10));
  std::vector<std::uint32_t> seen;
  const auto record = [&](TWMMouse& m) { seen.push_back(m.msg); };
  btn.onMouseEnter = btn.onMouseLeave = btn.onMouseDown = btn.onMouseUp = record;
  btn.handleMouseEnter();
  btn.handleMouseDown(TMouseButton::Left, 0, 1, 1);
  btn.handleMouseUp(TMouseButton::Left, 0, 1, 1, true);
  btn.handleMouseLeave();
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{CM_MOUSEENTER_, WM_LBUTTONDOWN_, WM_LBUTTONUP_, CM_MOUSELEAVE_}));
}

// A picture set directly, with no strip, is never swapped by any state.
TEST(ImgBtnEx, StaticPictureWithoutStripNeverChanges) {
  TImgBtnEx btn(nullptr);
  btn.setPicture(test::solid(40, 28, {84, 84, 84, 255}));
  for (auto step : {0, 1, 2, 3}) {
    if (step == 0) btn.handleMouseEnter();
    if (step == 1) btn.handleMouseDown(TMouseButton::Left, 0, 1, 1);
    if (step == 2) btn.handleMouseUp(TMouseButton::Left, 0, 1, 1, true);
    if (step == 3) btn.setEnabled(false);
    EXPECT_EQ(btn.picture().pixel(0, 0)[0], 84) << step;
  }
}

// ---- TTextImageButton ----

struct TextBtnCase {
  const char* events;
  int shownRed;  // red value of the current picture afterwards
  int clicks;
};

// The three solid pictures have red 10, 20 and 30. The click handler also records what is shown at
// the moment of the click.
class TextImageButtonStates : public ::testing::TestWithParam<TextBtnCase> {
protected:
  TextImageButtonStates() {
    btn.setBitmap(test::solid(100, 30, {10, 0, 0, 255}));
    btn.setBitmapOver(test::solid(100, 30, {20, 0, 0, 255}));
    btn.setBitmapDown(test::solid(100, 30, {30, 0, 0, 255}));
    btn.onClick = [this](TComponent*) {
      ++clicks;
      shownDuringClick = btn.actualBitmap().pixel(0, 0)[0];
    };
  }
  void run(const std::string& events) {
    for (const std::string& e : words(events)) {
      if (e == "enter") btn.handleMouseEnter();
      else if (e == "leave") btn.handleMouseLeave();
      else if (e == "down") btn.handleMouseDown(TMouseButton::Left, 0, 5, 5);
      else if (e == "up") btn.handleMouseUp(TMouseButton::Left, 0, 5, 5, true);
      else if (e == "upOutside") btn.handleMouseUp(TMouseButton::Left, 0, 500, 5, false);
      else if (e == "rdown") btn.handleMouseDown(TMouseButton::Right, 0, 5, 5);
      else if (e == "disable") btn.setEnabled(false);
      else if (e == "hold") btn.setDownStatus(true);
      else if (e == "release") btn.setDownStatus(false);
      else if (e == "replaceNormal") btn.bitmap() = test::solid(100, 30, {90, 0, 0, 255});
      else FAIL() << "unknown event " << e;
    }
  }
  TTextImageButton btn{nullptr};
  int clicks = 0;
  int shownDuringClick = -1;
};

TEST_P(TextImageButtonStates, ShowsThePictureOfItsState) {
  run(GetParam().events);
  EXPECT_EQ(btn.actualBitmap().pixel(0, 0)[0], GetParam().shownRed);
  EXPECT_EQ(clicks, GetParam().clicks);
}

// Unlike TImgBtnEx, "enter down leave upOutside" ends on the over picture 20. With no disabled
// picture, "disable enter down up" shows the normal one and counts no click.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TextImageButtonStates,
    ::testing::Values(TextBtnCase{"", 10, 0}, TextBtnCase{"enter", 20, 0}, TextBtnCase{"enter leave", 10, 0},
                      TextBtnCase{"enter down", 30, 0}, TextBtnCase{"enter down up", 20, 1},
                      TextBtnCase{"enter down leave upOutside", 20, 0}, TextBtnCase{"enter rdown", 20, 0},
                      TextBtnCase{"hold", 30, 0}, TextBtnCase{"hold enter", 30, 0}, TextBtnCase{"hold leave", 30, 0},
                      TextBtnCase{"hold enter down up", 30, 1}, TextBtnCase{"hold release", 10, 0},
                      TextBtnCase{"disable enter down up", 10, 0}, TextBtnCase{"replaceNormal", 10, 0},
                      TextBtnCase{"replaceNormal enter leave", 90, 0}));

// The handler runs while the down picture is still shown; the over picture only returns
// afterwards.
TEST_F(TextImageButtonStates, ClickHandlerSeesThePressedPicture) {
  run("enter down up");
  EXPECT_EQ(shownDuringClick, 30);
}

// Only the first pass, made while enabled, fires, giving one enter and one leave.
TEST_F(TextImageButtonStates, EnterAndLeaveEventsOnlyWhenEnabled) {
  int events = 0;
  btn.onMouseEnter = btn.onMouseLeave = [&](TComponent*) { ++events; };
  run("enter leave");
  btn.setEnabled(false);
  run("enter leave");
  EXPECT_EQ(events, 2);
}

// A three-frame strip fills normal, over and down in that order and leaves the disabled picture
// empty.
TEST(TextImageButton, StripFillsTheFourStatePictures) {
  TTextImageButton btn(nullptr);
  btn.setPicSplitNum(3);
  btn.setPicMultiStatus(bandStrip(3, 10));
  EXPECT_EQ(btn.bitmap().pixel(0, 0)[0], 10);
  EXPECT_EQ(btn.bitmapOver().pixel(0, 0)[0], 20);
  EXPECT_EQ(btn.bitmapDown().pixel(0, 0)[0], 30);
  EXPECT_TRUE(btn.bitmapDisabled().empty());
  EXPECT_EQ(btn.actualBitmap().pixel(0, 0)[0], 10);
}

// Auto-size keeps left and top and takes 77 x 26 from the normal picture. A later setBounds is
// overridden, and a new normal picture resizes again.
TEST(TextImageButton, AutoSizeTakesTheNormalPicturesSize) {
  TTextImageButton btn(nullptr);
  btn.setBounds(5, 6, 75, 25);
  btn.bitmap() = test::solid(77, 26, {1, 1, 1, 255});
  btn.setAutoSize(true);
  EXPECT_EQ(btn.boundsRect(), makeBounds(5, 6, 77, 26));
  btn.setBounds(5, 6, 10, 10);
  EXPECT_EQ(btn.width(), 77);
  btn.setBitmap(test::solid(200, 48, {1, 1, 1, 255}));
  EXPECT_EQ(btn.width(), 200);
}

// Picture w x h placed in a cw x ch client. expected is left, top, right, bottom, so {0, 3, 100,
// 26} is 100 wide and 23 tall.
struct RectCase {
  int w, h, cw, ch;
  bool stretch, proportional;
  TRect expected;
};

class DrawingRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(DrawingRect, PlacesThePicture) {
  const RectCase& c = GetParam();
  EXPECT_EQ(pictureDrawingRect(c.w, c.h, c.cw, c.ch, c.stretch, c.proportional), c.expected);
}

// Traced cases: 40 x 20 unscaled in 100 x 30 sits at ((100 - 40) / 2, (30 - 20) / 2) = (30, 5). 30
// x 60 proportional is shrunk even without stretch to 15 x 30, left (100 - 15) / 2 = 42. For 60 x
// 60 in 20 x 30, fitting the height would give 30 wide, so it fits the width as 20 x 20 at top 5.
// An empty picture gives an empty rectangle at the centre.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingRect,
    ::testing::Values(
        // 100 / (200/48) is 23.99.. in extended precision: 100 x 23, 3 from the top.
        RectCase{200, 48, 100, 30, false, true, {0, 3, 100, 26}},
        RectCase{200, 48, 100, 30, true, true, {0, 3, 100, 26}},
        // Unscaled and centred: only the middle shows.
        RectCase{200, 48, 100, 30, false, false, {-50, -9, 150, 39}},
        RectCase{200, 48, 100, 30, true, false, {0, 0, 100, 30}},
        RectCase{100, 30, 100, 30, false, true, {0, 0, 100, 30}},
        RectCase{40, 20, 100, 30, false, true, {30, 5, 70, 25}},
        // Portrait and square pictures fit the height first.
        RectCase{30, 60, 100, 30, false, true, {42, 0, 57, 30}},
        RectCase{40, 40, 100, 30, true, true, {35, 0, 65, 30}},
        // Height first overflows the width: width wins.
        RectCase{60, 60, 20, 30, true, true, {0, 5, 20, 25}},
        RectCase{0, 0, 100, 30, false, true, {50, 15, 50, 15}}));

// Without an icon the caption is centred: (100 - 90) / 2 = 5 and (30 - 16) / 2 = 7, going negative
// when it is wider. With the 20-pixel icon a 90-wide caption starts at 36, but a 20-wide one,
// whose centred left of 40 is already past that, stays centred.
TEST(CaptionRect, CentredUnlessTheIconNeedsRoom) {
  TTextImageButton btn(nullptr);
  btn.setBounds(0, 0, 100, 30);
  EXPECT_EQ(btn.captionRect(90, 16), makeBounds(5, 7, 90, 16));
  EXPECT_EQ(btn.captionRect(120, 16), makeBounds(-10, 7, 120, 16));
  btn.setSmallIcon(test::solid(20, 20, {0, 0, 0, 255}));
  EXPECT_EQ(btn.captionRect(90, 16), makeBounds(36, 7, 90, 16));
  EXPECT_EQ(btn.captionRect(20, 16), makeBounds(40, 7, 20, 16));
}

class TextImageButtonPaint : public ::testing::Test {
protected:
  // A 100 x 30 button painted into a 200 x 60 black canvas, so anything left black was not
  // painted.
  TextImageButtonPaint() {
    btn.setBounds(0, 0, 100, 30);
    font.height = 18;  // test canvas: 9 pixels per character
    font.color = rgb(255, 255, 0);
    btn.setFont(font);
  }
  void paint() {
    canvas.fillRect({0, 0, 200, 60}, kColorBlack);
    // The pushed rectangle clips painting to the button, as
    // CaptionWiderThanTheButtonIsCutAtItsEdges relies on.
    canvas.pushRect(btn.boundsRect());
    btn.paint(canvas);
    canvas.popRect();
  }
  // Scans row y from the left and returns the first column of colour c, or -1 when none is found.
  int firstColumnOf(TColor c, int y) {
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixelAt(x, y) == c) return x;
    return -1;
  }
  TTextImageButton btn{nullptr};
  TFont font;
  TCanvas canvas{200, 60};
};

// The first two paints and the first paint after the caption is set fill with the button face.
// From the second paint with a caption onward, (0,0) is left black.
TEST_F(TextImageButtonPaint, BrushFillsOnlyUntilTheFirstCaption) {
  const TColor face = resolveColor(kColorBtnFace);
  paint();
  EXPECT_EQ(canvas.pixelAt(0, 0), face);
  paint();
  EXPECT_EQ(canvas.pixelAt(0, 0), face) << "no caption yet: the brush is still solid";
  btn.setCaption(L"A");
  paint();
  EXPECT_EQ(canvas.pixelAt(0, 0), face);
  paint();
  EXPECT_EQ(canvas.pixelAt(0, 0), kColorBlack);
}

// The caption rectangle starts at 36 as captionRect gives, and the first glyph pixel is one column
// further in. The icon is drawn from column 10.
TEST_F(TextImageButtonPaint, CaptionMakesRoomForTheSmallIcon) {
  btn.setSmallIcon(test::solid(20, 20, {0, 0, 255, 255}));
  btn.setCaption(L"0123456789");  // 90 pixels
  paint();
  EXPECT_EQ(firstColumnOf(rgb(255, 255, 0), 15), 37);  // rectangle at 36, glyph boxes inset by one
  EXPECT_EQ(firstColumnOf(rgb(0, 0, 255), 15), 10);
}

// A 200 x 48 normal picture drawn proportionally becomes 100 x 23 from row 3 to row 25, as in the
// first DrawingRect case. The rows just outside it show the face colour.
TEST_F(TextImageButtonPaint, HoverPictureShrunkWhenProportional) {
  btn.bitmap() = test::solid(200, 48, {0, 200, 0, 255});
  btn.setProportional(true);
  paint();
  EXPECT_EQ(canvas.pixelAt(50, 2), resolveColor(kColorBtnFace));
  EXPECT_EQ(canvas.pixelAt(50, 3), rgb(0, 200, 0));
  EXPECT_EQ(canvas.pixelAt(50, 25), rgb(0, 200, 0));
  EXPECT_EQ(canvas.pixelAt(50, 26), resolveColor(kColorBtnFace));
}

// When disabled, the button takes the 60 x 20 size of the disabled picture and draws no small
// icon. The caption uses the disabled font colour.
TEST_F(TextImageButtonPaint, DisabledPictureResizesAndCaptionTakesTheDisabledColour) {
  btn.setBitmap(test::solid(100, 30, {0, 200, 0, 255}));
  btn.setSmallIcon(test::solid(20, 20, {0, 0, 255, 255}));
  btn.setBitmapDisabled(test::solid(60, 20, {90, 90, 90, 255}));
  btn.setDisableFontColor(rgb(255, 0, 255));
  btn.setCaption(L"AB");
  btn.setEnabled(false);
  paint();
  EXPECT_EQ(btn.width(), 60);
  EXPECT_EQ(btn.height(), 20);
  EXPECT_EQ(canvas.pixelAt(0, 0), rgb(90, 90, 90));
  EXPECT_EQ(firstColumnOf(rgb(0, 0, 255), 10), -1) << "no icon when disabled";
  EXPECT_NE(firstColumnOf(rgb(255, 0, 255), 10), -1);
}

TEST_F(TextImageButtonPaint, CaptionWiderThanTheButtonIsCutAtItsEdges) {
  // 14 characters of 9 pixels give 126, so the centred caption overhangs both edges and is clipped
  // at column 100.
  btn.setCaption(std::wstring(14, L'W'));  // 126 pixels on a 100-pixel button
  paint();
  EXPECT_NE(canvas.pixelAt(1, 15), kColorBlack);
  EXPECT_EQ(canvas.pixelAt(101, 15), kColorBlack);
}

}  // namespace
}  // namespace ws::ui
