#pragma once
// PNG pictures carried in the program's resources.
#include <string>

#include "common/EmbeddedResources.h"
#include "ui/Components.h"

namespace ws::ui {

// Skin picture resources (type "file").
namespace res {
inline constexpr wchar_t kBgPic[] = L"bgpic";
inline constexpr wchar_t kLogo[] = L"logo";
inline constexpr wchar_t kMiniLogo[] = L"minilogo";
inline constexpr wchar_t kBtnInst01[] = L"btninst01";
inline constexpr wchar_t kBtnInst02[] = L"btninst02";
inline constexpr wchar_t kBtnInst03[] = L"btninst03";
inline constexpr wchar_t kMsgBox[] = L"msgbox";
inline constexpr wchar_t kIconQues[] = L"icon_ques";
inline constexpr wchar_t kIconWarn[] = L"icon_warn";
inline constexpr wchar_t kBtnMsgNormal[] = L"btn_msg_normal";
inline constexpr wchar_t kBtnMsgOver[] = L"btn_msg_over";
inline constexpr wchar_t kBtnMsgDown[] = L"btn_msg_down";
inline constexpr wchar_t kBtnEmptyNormal[] = L"btn_empty_normal";
inline constexpr wchar_t kBtnEmptyOver[] = L"btn_empty_over";
inline constexpr wchar_t kBtnEmptyDown[] = L"btn_empty_down";
}  // namespace res

// A skin picture may come with a second one at twice the size for finer
// screens, named like it with this suffix (resource "logo_2x", from the file
// "logo@2x.png" of the skin folder).
inline constexpr wchar_t kDoubleSizeSuffix[] = L"_2x";

// The image control's picture becomes the decoded PNG resource (with its
// double-size picture when there is one). A missing resource or a broken PNG
// raises the program's error and leaves it unchanged.
void loadResourceImage(IResources& res, TImage& image, const std::wstring& name, const std::wstring& typeName);
void loadResourcePicture(IResources& res, TPicture& picture, const std::wstring& name, const std::wstring& typeName);

}  // namespace ws::ui
