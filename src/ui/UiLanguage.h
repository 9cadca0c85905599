#pragma once
// The interface language of the windows: which text table the forms are
// translated with, and the messages of that table.
#include <cstdint>
#include <map>
#include <string>

#include "common/EmbeddedResources.h"
#include "ui/CommConst.h"

namespace ws::ui {

// Primary language of a Windows language id (LANGID).
inline constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;
inline constexpr std::uint16_t kPrimaryLanguageChinese = 0x04;

// Chinese for a user whose interface language is any Chinese, English for
// everybody else.
TLanguage languageForUser(std::uint16_t userInterfaceLanguage);

// The messages ("TranMsg") of one language's text table, by key.
class TMessageTexts {
public:
  TMessageTexts() = default;  // no table: every text stays as the program has it
  TMessageTexts(IResources& res, TLanguage lang);
  // The table's text for key; fallback when the table has none.
  std::wstring text(const std::wstring& key, const std::wstring& fallback) const;

private:
  std::map<std::wstring, std::wstring> table_;
};

}  // namespace ws::ui
