/*
 * Declares the interface languages, the per-language record that languageInfo returns, and
 * TSoftInfo, a record of the software's name, version, build date and chosen language.
 */
#pragma once
// Interface languages and their form fonts.
#include <cstdint>
#include <string>

namespace ws::ui {

// The order here fixes each language's row in languageInfo's table. A new language must take the
// same position in both places.
enum class TLanguage : std::uint8_t {
  Lang_EN, Lang_FR, Lang_GE, Lang_JA, Lang_KO, Lang_RU, Lang_SP, Lang_TU, Lang_CH, Lang_HK
};

struct TLanguageInfo {
  const wchar_t* resourceName;
  const wchar_t* fontName;
  int fontSize;  // points
};

const TLanguageInfo& languageInfo(TLanguage lang);

struct TSoftInfo {
  std::wstring softEnName;
  std::wstring softVer;
  std::int32_t builtDate = 0;
  TLanguage lang = TLanguage::Lang_EN;
};

}  // namespace ws::ui
