// gallery SCENE [en|zh]: shows one of the skinned windows modally, in the
// language given (Chinese when none is), and reports on standard output
//   shown <left> <top> <width> <height>     once the window is on the screen
//   closed <modal result> <left> <top>      when it has ended
// The exit code is the modal result. Scenes: msgbox, msgbox-long, confirm-yes,
// confirm-no, checkinstall, controls.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/AppError.h"
#include "common/Win32Adapters.h"
#include "ui/DesignPictures.h"
#include "ui/DialogParts.h"
#include "ui/EmbeddedPictures.h"
#include "ui/UntCheckIfInstalled.h"
#include "ui/UntConfirmbox.h"
#include "ui/UntMsgBox.h"
#include "ui/Win32WindowSystem.h"

namespace ws::ui {
namespace {

// The default text handed to ctx.messages.text for MsgAlreadyInstalled.
constexpr wchar_t kMessage[] = L"\u68C0\u6D4B\u5230\u8BA1\u7B97\u673A\u4E2D\u5DF2\u5B58\u5728\u6B64\u8F6F\u4EF6\uFF0C"
                               L"\u662F\u5426\u4E3A\u60A8\u66F4\u65B0\u5230\u6700\u65B0\u7248\u672C\uFF1F";
// The default text handed to ctx.messages.text for MsgConfirmQuit.
constexpr wchar_t kQuitQuestion[] = L"\u60A8\u786E\u5B9A\u8981\u9000\u51FA\u5B89\u88C5\u7A0B\u5E8F\u5417?";

// Loads the named file-type resource into a fresh picture and returns it by value.
TPicture picture(IResources& res, const wchar_t* name) {
  TPicture p;
  loadResourcePicture(res, p, name, kResourceTypeFile);
  return p;
}

// The hover and pressed frames (the second and third quarter) turned green.
void greenFrames(TPicture& strip) {
  // The strip holds four frames side by side, and integer division drops leftover columns.
  // Example: width 130 gives quarter 32, so x 32..95 is recoloured.
  const int quarter = strip.width() / 4;
  for (int y = 0; y < strip.height(); ++y)
    for (int x = quarter; x < 3 * quarter; ++x) {
      std::uint8_t* px = strip.pixel(x, y);
      // Only pixels with nonzero alpha and a first channel above 150 change; channels 0..2 become
      // 40, 170, 90 in TPicture's own order.
      if (px[3] && px[0] > 150) px[0] = 40, px[1] = 170, px[2] = 90;
    }
}

// A strip like the close button's with another hover colour, for the new-status look.
TPicture greenStrip() {
  TPicture strip = closeButtonStrip();
  // doubleSize() is dereferenced without a check, so the close strip must carry a double-size
  // picture.
  TPicture big = *strip.doubleSize();
  greenFrames(strip);
  greenFrames(big);
  // The double-size copy is recoloured separately and then reattached, so both resolutions get the
  // same green.
  strip.setDoubleSize(std::move(big));
  return strip;
}

// One of every control, with the buttons in each of their states.
class TFrmGallery : public TCommLangForm {
public:
  // The lambda builds the controls through design; the find calls below rely on tmrProgress and
  // pbProgress existing by then.
  TFrmGallery(TUiContext& ctx) : TCommLangForm(ctx, nullptr, [&ctx](TForm& f) { design(f, ctx.resources); }, true) {
    auto* timer = find<TTimer>(L"tmrProgress");
    auto* bar = find<TProgressBar>(L"pbProgress");
    // Captures raw pointers that stay valid while the form owns both components. Each tick adds 5
    // and the timer stops itself at 80: from 10 that is 14 ticks, about 1.4 s at 100 ms.
    timer->onTimer = [bar, timer](TComponent*) {
      bar->setPosition(bar->position() + 5);
      if (bar->position() >= 80) timer->setEnabled(false);
    };
  }

  static void design(TForm& f, IResources& res) {
    setDialogFrame(f, L"FrmGallery", 620, 420);
    TPanel& header = f.add<TPanel>(L"pnlHeader");
    header.setParent(&f);
    header.setBounds(0, 0, 620, 120);
    header.setColor(rgb(0x1E, 0x88, 0xE5));
    TImage& logo = f.add<TImage>(L"imgLogo");
    logo.setParent(&header);
    logo.setBounds(20, 12, 96, 96);
    logo.setPicture(picture(res, res::kLogo));
    // Created on the form at 0,0, then moved into the header with header-relative bounds.
    TLabel& title = addLabel(f, L"lblTitle", 0, 0, L"\u63A7\u4EF6\u4E00\u89C8 Gallery", yaHei(27, kColorWhite));
    title.setParent(&header);
    title.setBounds(140, 40, 300, 40);
    // After addCloseButton places it, the button is reparented to the header and its left is set
    // again to 580.
    TImgBtnEx& close = addCloseButton(f, 580, true);
    close.setParent(&header);
    close.setLeft(580);

    // Close buttons: normal, held down, disabled, new-status set, static picture.
    const int rowY = 132;
    // A grey ground, so the white cross of the disabled look shows.
    TPanel& ground = f.add<TPanel>(L"pnlButtons");
    // Starts 4 px above the row and spans x 100..390, covering the buttons at 110..374 (the last
    // is at 110 + 4·56 = 334, 40 wide).
    ground.setParent(&f);
    ground.setBounds(100, rowY - 4, 290, 36);
    ground.setColor(rgb(0xC8, 0xC8, 0xC8));
    addLabel(f, L"lblImgBtn", 16, rowY + 6, L"TImgBtnEx", yaHei(13, rgb(0x4F, 0x4F, 0x4F)));
    // Buttons sit 56 px apart; the continue leaves index 4 without any strip.
    for (int i = 0; i < 5; ++i) {
      TImgBtnEx& b = f.add<TImgBtnEx>(L"imgbtn" + std::to_wstring(i));
      b.setParent(&f);
      b.setBounds(110 + i * 56, rowY, 40, 28);
      b.setAutoSize(true);
      if (i == 4) {
        b.setPicture(closeCrossPicture());
        continue;
      }
      // The green strip becomes the new-status look, and only button 3 turns that status on.
      b.setPicNewStatus(greenStrip());
      b.setPicMultiStatus(closeButtonStrip());
      if (i == 1) b.setDownStatus(true);
      if (i == 2) b.setEnabled(false);
      if (i == 3) {
        b.setNewStatus(true);
        b.setDownStatus(true);
      }
    }

    // Text picture buttons: normal, hover look, held down, disabled, with icon.
    const TPicture normal = picture(res, res::kBtnInst01), over = picture(res, res::kBtnInst02),
                   down = picture(res, res::kBtnInst03);
    // Five 110-wide buttons at 120 px steps: x 16, 136, 256, 376 and 496, the last ending at 606
    // inside the 620-wide frame.
    for (int i = 0; i < 5; ++i) {
      TTextImageButton& b = addButton(f, L"btnText" + std::to_wstring(i), makeBounds(16 + i * 120, 176, 110, 40),
                                      i == 4 ? L"\u5B89\u88C5" : L"\u4E00\u952E\u5B89\u88C5", yaHei(17, kColorWhite));
      b.setAutoSize(false);
      b.setStretch(true);
      b.setPicSplitNum(0);
      // Button 1 shows the hover bitmap as its normal one, giving the hover look without the
      // mouse.
      b.setBitmap(i == 1 ? over : normal);
      // Applied after setBitmap, so the final size is 110x40 whatever the picture did.
      b.setBounds(16 + i * 120, 176, 110, 40);
      b.bitmapOver() = over;
      b.bitmapDown() = down;
      if (i == 2) b.setDownStatus(true);
      if (i == 3) {
        // Button 3 gets its own disabled bitmap and grey text before it is disabled.
        b.setBitmapDisabled(picture(res, res::kBtnEmptyNormal));
        b.setDisableFontColor(rgb(0x99, 0x99, 0x99));
        b.setEnabled(false);
      }
      if (i == 4) b.setSmallIcon(picture(res, res::kMiniLogo));
    }
    TTextImageButton& filled = addButton(f, L"btnFilled", makeBounds(16, 228, 100, 30), L"\u786E\u5B9A", yaHei(16, kColorWhite));
    // Only this button is set proportional; the outlined one keeps the default.
    filled.setProportional(true);
    filled.setBitmap(picture(res, res::kBtnMsgNormal));
    filled.bitmapOver() = picture(res, res::kBtnMsgOver);
    filled.bitmapDown() = picture(res, res::kBtnMsgDown);
    TTextImageButton& outlined = addButton(f, L"btnOutlined", makeBounds(130, 228, 100, 30), L"\u5426", yaHei(16, kColorBlack));
    outlined.setBitmap(picture(res, res::kBtnEmptyNormal));
    outlined.bitmapOver() = picture(res, res::kBtnEmptyOver);
    outlined.bitmapDown() = picture(res, res::kBtnEmptyDown);

    // Page control with hidden tabs, progress bar, edit, group box, timer.
    TPageControl& pages = f.add<TPageControl>(L"cnMain");
    // With hidden tabs and empty captions, pages change only through setActivePage.
    pages.setParent(&f);
    pages.setBounds(250, 226, 354, 60);
    pages.setColor(rgb(0xF4, 0xF8, 0xFC));
    for (const wchar_t* name : {L"tbFirst", L"tbSecond"}) {
      TTabSheet& page = f.add<TTabSheet>(name);
      page.setParent(&pages);
      page.setCaption(L"");
      page.setTabVisible(false);
      TLabel& l = addLabel(f, std::wstring(L"lbl") + name, 10, 8,
                           name == std::wstring(L"tbFirst") ? L"\u7B2C\u4E00\u9875 (hidden)"
                                                            : L"\u8F6F\u4EF6\u6B63\u5728\u5B89\u88C5\uFF0C\u8BF7\u8010\u5FC3\u7B49\u5019......",
                           yaHei(14, rgb(0x4F, 0x4F, 0x4F)));
      l.setParent(&page);
    }
    pages.setActivePage(f.find<TTabSheet>(L"tbSecond"));
    TProgressBar& bar = f.add<TProgressBar>(L"pbProgress");
    // The bar is parented to the second page, so it shows only while that page is active.
    bar.setParent(f.find<TTabSheet>(L"tbSecond"));
    bar.setBounds(10, 36, 330, 8);
    bar.setPosition(10);
    TTimer& timer = f.add<TTimer>(L"tmrProgress");
    // The enabled state is not set here; the constructor's handler only ever disables the timer.
    timer.setInterval(100);

    TGroupBox& group = f.add<TGroupBox>(L"grpPath");
    group.setParent(&f);
    // Runs from y 300 to 400, inside the 420-high frame.
    group.setBounds(16, 300, 588, 100);
    group.setColor(rgb(0xFA, 0xFA, 0xFA));
    group.setFont(yaHei(13, rgb(0x4F, 0x4F, 0x4F)));
    group.setCaption(L"TGroupBox");
    TLabel& path = addLabel(f, L"lblPath", 16, 30, L"\u5B89\u88C5\u8DEF\u5F84", yaHei(13, rgb(0x4F, 0x4F, 0x4F)));
    path.setParent(&group);
    TEdit& edit = f.add<TEdit>(L"edtPath");
    edit.setParent(&group);
    edit.setBounds(16, 52, 468, 22);
    // A default TFont with only its name and height changed.
    TFont arial;
    arial.name = kFontArial;
    arial.height = 13;
    edit.setFont(arial);
    edit.setText(L"C:\\Program Files (x86)\\Velmora");
    TTextImageButton& change = addButton(f, L"btnChangeInstall", makeBounds(495, 50, 77, 26), L"\u66F4\u6539\u76EE\u5F55",
                                         yaHei(13, kColorBlack));
    change.setParent(&group);
    change.setStretch(true);
    change.setBitmap(picture(res, res::kBtnEmptyNormal));
    // The bounds are repeated after the bitmap, as for the text buttons.
    change.setBounds(495, 50, 77, 26);
  }
};

// Returns null for an unknown scene. Both messages are looked up first, in the language run has
// already set.
std::unique_ptr<TForm> makeScene(const std::wstring& scene, TUiContext& ctx) {
  // The installer's messages in the language of the scene.
  const std::wstring message = ctx.messages.text(L"MsgAlreadyInstalled", kMessage);
  const std::wstring quitQuestion = ctx.messages.text(L"MsgConfirmQuit", kQuitQuestion);
  if (scene == L"msgbox") return std::make_unique<TFrmMsgBox>(ctx, message);
  if (scene == L"msgbox-long") {
    std::wstring longText;
    // Four copies of the message back to back make a text long enough to test the box's wrapping
    // or growth.
    for (int i = 0; i < 4; ++i) longText += message;
    return std::make_unique<TFrmMsgBox>(ctx, longText);
  }
  // The bool is the only difference between the two confirm scenes; its meaning belongs to
  // TFrmConfirmbox.
  if (scene == L"confirm-yes") return std::make_unique<TFrmConfirmbox>(ctx, quitQuestion, true);
  if (scene == L"confirm-no") return std::make_unique<TFrmConfirmbox>(ctx, quitQuestion, false);
  if (scene == L"checkinstall") return std::make_unique<TFrmCheckIfInstall>(ctx, message);
  if (scene == L"controls") return std::make_unique<TFrmGallery>(ctx);
  return nullptr;
}

int run(const std::wstring& scene, const std::wstring& language) {
  TWin32Resources resources;
  TWin32WindowSystem windows;
  TUiContext ctx{resources, windows};
  // Any value other than "en", a typo included, selects Chinese.
  ctx.setLanguage(language == L"en" ? TLanguage::Lang_EN : TLanguage::Lang_CH);
  std::unique_ptr<TForm> form = makeScene(scene, ctx);
  if (!form) {
    std::fprintf(stderr, "unknown scene\n");
    return 100;
  }
  // Reads the window rectangle in screen coordinates and derives width and height from it. The
  // flush lets a process reading the pipe see the line at once.
  form->onShow = [&windows, &form](TComponent*) {
    RECT r{};
    GetWindowRect(static_cast<HWND>(windows.windowOf(*form)), &r);
    std::printf("shown %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fflush(stdout);
  };
  const int result = form->showModal();
  // left and top are read after the modal loop ends, so they reflect any move made while the
  // window was open.
  std::printf("closed %d %d %d\n", result, form->left(), form->top());
  std::fflush(stdout);
  return result;
}

}  // namespace
}  // namespace ws::ui

// Exit codes are 100 for wrong usage or an unknown scene, 101 for an EAppError, and otherwise the
// modal result; other exceptions are not caught.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gallery msgbox|msgbox-long|confirm-yes|confirm-no|checkinstall|controls [en|zh]\n");
    return 100;
  }
  try {
    // Without a second argument the language is "zh".
    return ws::ui::run(argv[1], argc > 2 ? argv[2] : L"zh");
  } catch (const ws::EAppError& e) {
    std::fprintf(stderr, "error: %ls\n", e.message().c_str());
    return 101;
  }
}
