/*
 * Maps each interface language to its resource name, form font and point size. The lookup uses a
 * fixed table indexed by the enum's numeric value.
 */
#include "ui/CommConst.h"

#include <array>

namespace ws::ui {

const TLanguageInfo& languageInfo(TLanguage lang) {
  // Entries must stay in the order of TLanguage's enumerators, because each enumerator's value is
  // its row index.
  static const std::array<TLanguageInfo, 10> table{{
      {L"EN", L"Tahoma", 9},
      {L"FR", L"Tahoma", 9},
      {L"GE", L"Tahoma", 9},
      {L"JA", L"MS Mincho", 9},
      {L"KO", L"Tahoma", 8},
      {L"RU", L"Arial Narrow", 9},
      {L"SP", L"Tahoma", 9},
      {L"TU", L"Tahoma", 9},
      {L"CH", L"\u5FAE\u8F6F\u96C5\u9ED1", 9},  // "微软雅黑", the font the windows are designed in
      {L"HK", L"\u65B0\u7D30\u660E\u9AD4", 9},  // "新細明體"
  }};
  // at() throws std::out_of_range for a value outside the ten rows.
  return table.at(static_cast<std::size_t>(lang));
}

}  // namespace ws::ui
