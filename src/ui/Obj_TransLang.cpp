/*
 * Applies an interface language to a form. It reads the "Lang" resource, optionally decrypts it,
 * and splits it into lines. Sections run from "[name]" to "[End]". The form's section is then
 * applied line by line: each "<component><4-letter code>=<value>" line sets a property, an item
 * list, a position shift or the form caption. With bTranMsg the "[TranMsg]" section also fills a
 * key-to-message map.
 */
#include "ui/Obj_TransLang.h"

#include "common/AES.h"
#include "ui/Form.h"
#include "ui/UiErrors.h"

namespace ws::ui {
namespace {

// Each code is the four characters just before "=" in a line.
constexpr wchar_t kCodeText[] = L"Text";
constexpr wchar_t kCodeWidth[] = L"Widt";
constexpr wchar_t kCodeLeft[] = L"Left";
constexpr wchar_t kCodeProgress[] = L"Prog";
constexpr wchar_t kCodeUrl[] = L"URLL";
constexpr wchar_t kCodeColumns[] = L"Colu";
constexpr wchar_t kCodeStatusBar[] = L"SBar";
constexpr wchar_t kCodeCombo[] = L"Comb";
constexpr wchar_t kEditPrefix[] = L"edt";
constexpr wchar_t kFormPrefix[] = L"Frm";
constexpr wchar_t kPropProgressText[] = L"ProgressText";
constexpr wchar_t kPropUrl[] = L"URL";
constexpr wchar_t kPropColumns[] = L"Columns";
constexpr wchar_t kPropPanels[] = L"Panels";
constexpr wchar_t kPropItems[] = L"Items";
constexpr wchar_t kClassRzListView[] = L"TRzListView";
constexpr wchar_t kClassRzComboBox[] = L"TRzComboBox";

// Accepts CR, LF and CRLF line ends. For example "a\r\n\r\nb" gives "a", "" and "b". A final line
// break adds no empty line, and empty text gives no lines.
TStringList splitLines(const std::wstring& text) {
  TStringList lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r' && text[i] != L'\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::wstring withLineBreaks(const std::wstring& text) { return replaceAllText(text, kLineBreakMarker, L"\r\n", true); }

std::wstring propertyForCode(const std::wstring& code, const std::wstring& componentName) {
  // A component named with the "edt" prefix gets Text, any other gets Caption.
  if (code == kCodeText) return componentName.starts_with(kEditPrefix) ? prop::kText : prop::kCaption;
  if (code == kCodeWidth) return prop::kWidth;
  if (code == kCodeLeft) return prop::kLeft;
  if (code == kCodeProgress) return kPropProgressText;
  if (code == kCodeUrl) return kPropUrl;
  if (code == kCodeColumns) return kPropColumns;
  if (code == kCodeStatusBar) return kPropPanels;
  if (code == kCodeCombo) return kPropItems;
  // An unknown code is used as the property name itself.
  return code;
}

// The pieces of the value that are each followed by "|"; text after the last "|" is ignored.
TStringList listItems(const std::wstring& value) {
  TStringList items;
  std::size_t start = 0;
  // For example "a|b|c" gives "a" and "b", and so does "a|b|".
  for (std::size_t bar = value.find(L'|'); bar != std::wstring::npos; bar = value.find(L'|', start)) {
    items.push_back(value.substr(start, bar - start));
    start = bar + 1;
  }
  return items;
}

void putItems(std::vector<std::wstring>& target, const TStringList& items) {
  for (std::size_t n = 0; n < items.size(); ++n) {
    // Throws as soon as there are more items than entries; entries beyond the item count keep
    // their values.
    if (n >= target.size()) throw EListError(formatMessage(kMsgListIndex, static_cast<long long>(n)));
    target[n] = items[n];
  }
}

void applyItemList(TComponent& comp, const std::wstring& code, const std::wstring& value) {
  const TStringList items = listItems(value);
  const std::wstring& cls = comp.className();
  if (code == kCodeColumns) {
    if (cls == cls::kListView || cls == kClassRzListView)
      if (auto* lv = dynamic_cast<TListView*>(&comp)) putItems(lv->columns(), items);
  } else if (code == kCodeStatusBar) {
    // A status-bar line naming another kind of component changes nothing.
    if (auto* sb = dynamic_cast<TStatusBar*>(&comp)) putItems(sb->panels(), items);
  } else if (code == kCodeCombo) {
    auto* cb = dynamic_cast<TComboBox*>(&comp);
    if (!cb || (cls != cls::kComboBox && cls != kClassRzComboBox)) return;
    // A plain combo box is cleared entirely, a TRzComboBox only has its item list emptied; both
    // are then refilled in order.
    if (cls == cls::kComboBox) cb->clear();
    else cb->items().clear();
    for (const auto& item : items) cb->items().push_back(item);
  }
}

}  // namespace

TTransLang::TTransLang(IResources& res, const std::wstring& softVer, TLanguage lang, bool bTranMsg,
                       bool bEncryptedFormText)
    : TTransLang(res, TSoftInfo{L"", softVer, 0, lang}, bTranMsg, bEncryptedFormText) {}

TTransLang::TTransLang(IResources& res, const TSoftInfo& softinfo, bool bTranMsg, bool bEncryptedFormText)
    : FSoftVer(softinfo.softVer), FLang(softinfo.lang), FLangName(languageInfo(softinfo.lang).resourceName) {
  loadLanguageText(res, bEncryptedFormText);
  if (bTranMsg) {
    loadMessageTable();
    afterMsgListLoaded();
  }
}

void TTransLang::loadLanguageText(IResources& res, bool bEncryptedFormText) {
  // Without the resource the list stays empty, so every section is empty and forms are left
  // unchanged.
  if (!resourceExists(res, FLangName, kResourceTypeLang)) return;
  std::wstring text;
  loadResourceText(res, FLangName, kResourceTypeLang, true, text);
  text = trimControl(text);
  // The cipher's zero padding would otherwise end the last line.
  if (bEncryptedFormText) text = trimControl(decryptHexText(text, kLangTextKey));
  FAllStrList = splitLines(text);
}

TStringList TTransLang::sectionLines(const std::wstring& name) const {
  const std::wstring header = L"[" + name + L"]";
  TStringList out;
  std::size_t i = 0;
  while (i < FAllStrList.size() && FAllStrList[i] != header) ++i;
  if (i == FAllStrList.size()) return out;
  for (++i; i < FAllStrList.size() && FAllStrList[i] != kSectionEnd; ++i) out.push_back(FAllStrList[i]);
  return out;
}

void TTransLang::loadMessageTable() {
  for (const std::wstring& raw : sectionLines(kSectionTranMsg)) {
    // Line-break markers are replaced before the split, so keys can contain them too.
    const std::wstring line = withLineBreaks(raw);
    const std::size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    // A duplicate key throws EListError; lines without "=" are skipped.
    if (!FMsgList.emplace(line.substr(0, eq), line.substr(eq + 1)).second) throw EListError(kMsgDuplicateKey);
  }
}

void TTransLang::TransFormLang(TForm& form, bool bChangeFont) {
  if (bChangeFont) {
    const TLanguageInfo& info = languageInfo(FLang);
    // The language's font is set before the lines are applied, so that each translated control
    // then takes the new font name.
    form.setFormFont(info.fontName, info.fontSize);
  }
  for (const std::wstring& line : sectionLines(form.name())) applyLine(form, line);
}

void TTransLang::applyLine(TForm& form, const std::wstring& line) {
  const std::size_t eq = line.find(L'=');
  if (eq == std::wstring::npos) return;
  std::wstring value = withLineBreaks(line.substr(eq + 1));
  // Text after the version marker is dropped and replaced by a space and FSoftVer.
  if (const std::size_t v = value.find(kVersionMarker); v != std::wstring::npos)
    value = value.substr(0, v) + L" " + FSoftVer;
  // For example "btnOKText=OK" has eq 9, so the component is "btnOK" and the code "Text", which
  // maps to Caption. A line with fewer than four characters before "=" has an empty component
  // name.
  const std::size_t codeStart = eq >= 4 ? eq - 4 : 0;
  const std::wstring componentName = line.substr(0, codeStart);
  const std::wstring code = line.substr(codeStart, eq - codeStart);
  const std::wstring property = propertyForCode(code, componentName);

  // Any name starting with "Frm", in any case, sets the form caption, whichever form is being
  // translated.
  if (sameTextIgnoringCase(componentName.substr(0, 3), kFormPrefix)) {
    form.setCaption(value);
    return;
  }
  TComponent* comp = form.findComponent(componentName);
  if (!comp) return;
  if (code == kCodeColumns || code == kCodeStatusBar || code == kCodeCombo) applyItemList(*comp, code, value);
  if (property == prop::kWidth || property == prop::kLeft) {
    // Width and Left values are offsets. For example a Left of 12 with value "-4" becomes 8;
    // nothing happens if the component has no such integer property.
    const int delta = strToInt(value);
    if (const auto current = comp->intProperty(property)) comp->setIntProperty(property, *current + delta);
  }
  std::wstring current;
  // Only properties the component already exposes as text are written.
  if (comp->getTextProperty(property, current)) comp->setTextProperty(property, value);
  // A control changes its font name through setFontName; other components have their font edited
  // in place.
  if (TFont* font = comp->fontProperty()) {
    if (auto* control = dynamic_cast<TControl*>(comp)) control->setFontName(form.font().name);
    else font->name = form.font().name;
  }
}

}  // namespace ws::ui
