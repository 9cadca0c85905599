/*
 * Picks the table language from the primary part of a user's language id. It reads one language's
 * message table and returns the fallback for keys that are missing or have an empty text.
 */
#include "ui/UiLanguage.h"

#include "ui/Obj_TransLang.h"

namespace ws::ui {

TLanguage languageForUser(std::uint16_t userInterfaceLanguage) {
  return (userInterfaceLanguage & kPrimaryLanguageMask) == kPrimaryLanguageChinese ? TLanguage::Lang_CH
                                                                                   : TLanguage::Lang_EN;
}

TMessageTexts::TMessageTexts(IResources& res, TLanguage lang)
    : table_(TTransLang(res, L"", lang, true, false).msgList()) {}

std::wstring TMessageTexts::text(const std::wstring& key, const std::wstring& fallback) const {
  const auto it = table_.find(key);
  return it == table_.end() || it->second.empty() ? fallback : it->second;
}

}  // namespace ws::ui
