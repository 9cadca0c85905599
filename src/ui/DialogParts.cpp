/*
 * Builds the pieces that the dialog descriptions share: a YaHei font value, the borderless white
 * window frame, and controls placed on a form. Each add helper creates its control through the
 * form's add<T> under the given name and sets the form as its parent. The helpers that take a
 * TRect set the control's bounds from it. Each helper returns a reference so the caller can go on
 * setting up the control. The close button gets pictures drawn in code, and the two button looks
 * load their three state pictures from the program's resources.
 */
#include "ui/DialogParts.h"

#include "ui/DesignPictures.h"
#include "ui/EmbeddedPictures.h"

namespace ws::ui {

// Only the name, the pixel height and the colour are set; every other TFont field keeps its
// default. TFont::size turns the height into points.
TFont yaHei(int height, TColor color) {
  TFont f;
  f.name = kFontYaHei;
  f.height = height;
  f.color = color;
  return f;
}

void setDialogFrame(TForm& f, const std::wstring& name, int width, int height) {
  f.setName(name);
  f.setBorderStyle(TBorderStyle::None);
  f.setColor(kColorWhite);
  f.setBounds(0, 0, width, height);
}

TImage& addImage(TForm& f, const std::wstring& name, TRect bounds) {
  TImage& img = f.add<TImage>(name);
  img.setParent(&f);
  img.setBounds(bounds.left, bounds.top, bounds.width(), bounds.height());
  return img;
}

// The image is always named imgMain and aligned to the top. When sizedToPicture is set, the
// picture decides the size, so width and height are only the starting bounds.
TImage& addBackground(TForm& f, int width, int height, bool sizedToPicture) {
  TImage& img = addImage(f, L"imgMain", makeBounds(0, 0, width, height));
  img.setAlign(TAlign::Top);
  img.setAutoSize(sizedToPicture);
  img.setStretch(true);
  img.setTransparent(true);
  return img;
}

TLabel& addLabel(TForm& f, const std::wstring& name, int left, int top, const std::wstring& caption,
                 const TFont& font) {
  TLabel& l = f.add<TLabel>(name);
  l.setParent(&f);
  l.setLeft(left);
  l.setTop(top);
  l.setFont(font);
  l.setCaption(caption);
  return l;
}

TTextImageButton& addButton(TForm& f, const std::wstring& name, TRect bounds, const std::wstring& caption,
                            const TFont& font) {
  TTextImageButton& b = f.add<TTextImageButton>(name);
  b.setParent(&f);
  b.setBounds(bounds.left, bounds.top, bounds.width(), bounds.height());
  b.setAutoSize(true);
  b.setCursor(TCursor::HandPoint);
  b.setFont(font);
  b.setCaption(caption);
  return b;
}

// The bounds of 40 x 28 are one frame of the close pictures. With the strip, a split number of 4
// matches its four 40-wide states (160 / 4 = 40). Without the strip, the single cross picture is
// used.
TImgBtnEx& addCloseButton(TForm& f, int left, bool withStrip) {
  TImgBtnEx& b = f.add<TImgBtnEx>(L"imgbtnClose");
  b.setParent(&f);
  b.setBounds(left, 0, 40, 28);
  b.setAutoSize(true);
  b.setTransparent(true);
  b.setPicSplitNum(4);
  b.setHint(kCloseName);
  if (withStrip) b.setPicMultiStatus(closeButtonStrip());
  else b.setPicture(closeCrossPicture());
  b.setNewStatus(false);
  return b;
}

// All three edges stretch the same 9 x 9 picture, and there is no top edge. For example, with
// width 400 and height 200, imgBottom covers y 198..200 and imgRight covers x 397..400.
void addShadedEdges(TForm& f, int width, int height) {
  const TPicture edge = shadedEdgePicture();
  const struct {
    const wchar_t* name;
    TRect bounds;
  } edges[] = {
      {L"imgBottom", makeBounds(0, height - 2, width, 2)},
      {L"imgLeft", makeBounds(0, 0, 2, height)},
      {L"imgRight", makeBounds(width - 3, 0, 3, height)},
  };
  for (const auto& e : edges) {
    TImage& img = addImage(f, e.name, e.bounds);
    img.setStretch(true);
    img.setPicture(edge);
  }
}

// The three states are loaded in order: normal, over, down. A missing or broken resource raises
// the error, and the states after it are left unloaded.
void loadFilledButton(IResources& r, TTextImageButton& b) {
  loadResourcePicture(r, b.bitmap(), res::kBtnMsgNormal, kResourceTypeFile);
  loadResourcePicture(r, b.bitmapOver(), res::kBtnMsgOver, kResourceTypeFile);
  loadResourcePicture(r, b.bitmapDown(), res::kBtnMsgDown, kResourceTypeFile);
}

void loadOutlinedButton(IResources& r, TTextImageButton& b) {
  loadResourcePicture(r, b.bitmap(), res::kBtnEmptyNormal, kResourceTypeFile);
  loadResourcePicture(r, b.bitmapOver(), res::kBtnEmptyOver, kResourceTypeFile);
  loadResourcePicture(r, b.bitmapDown(), res::kBtnEmptyDown, kResourceTypeFile);
}

}  // namespace ws::ui
