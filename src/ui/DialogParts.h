#pragma once
// Building blocks the three dialogs' descriptions share.
#include <string>

#include "ui/Form.h"
#include "ui/ImgBtnEx.h"
#include "ui/TextImageButton.h"

namespace ws::ui {

inline constexpr wchar_t kCaptionHint[] = L"\u63D0\u793A";  // "提示"
inline constexpr wchar_t kCloseName[] = L"\u5173\u95ED";    // "关闭", what a screen reader calls the close button
inline constexpr TColor kDialogCaptionColor = rgb(58, 58, 58);

TFont yaHei(int height, TColor color);
TImage& addImage(TForm& f, const std::wstring& name, TRect bounds);
TLabel& addLabel(TForm& f, const std::wstring& name, int left, int top, const std::wstring& caption, const TFont& font);
TTextImageButton& addButton(TForm& f, const std::wstring& name, TRect bounds, const std::wstring& caption,
                            const TFont& font);
TImgBtnEx& addCloseButton(TForm& f, int left, bool withStrip);
// The dialog window: borderless, white, of the given client size.
void setDialogFrame(TForm& f, const std::wstring& name, int width, int height);
// Background picture at the top, stretched and sized to its picture.
TImage& addBackground(TForm& f, int width, int height, bool sizedToPicture);
// The three shaded edges of the yes/no dialogs.
void addShadedEdges(TForm& f, int width, int height);

// The two looks of a dialog button.
void loadFilledButton(IResources& res, TTextImageButton& b);
void loadOutlinedButton(IResources& res, TTextImageButton& b);

}  // namespace ws::ui
