#pragma once
// Gives a form the font of an interface language and replaces its controls'
// texts with the language text stored in the program ("Lang" resources).
#include <map>
#include <string>

#include "common/EmbeddedResources.h"
#include "common/TextHelpers.h"
#include "ui/CommConst.h"

namespace ws::ui {

class TForm;

inline constexpr wchar_t kResourceTypeLang[] = L"Lang";
inline constexpr wchar_t kLangTextKey[] = L"274915";
inline constexpr wchar_t kSectionTranMsg[] = L"TranMsg";
inline constexpr wchar_t kSectionEnd[] = L"[End]";
inline constexpr wchar_t kVersionMarker[] = L"[Version]";
inline constexpr wchar_t kLineBreakMarker[] = L"#$";

class TTransLang {
public:
  TTransLang(IResources& res, const std::wstring& softVer, TLanguage lang, bool bTranMsg, bool bEncryptedFormText);
  TTransLang(IResources& res, const TSoftInfo& softinfo, bool bTranMsg, bool bEncryptedFormText);
  virtual ~TTransLang() = default;

  void TransFormLang(TForm& form, bool bChangeFont);

  const std::map<std::wstring, std::wstring>& msgList() const { return FMsgList; }
  const TStringList& allStrList() const { return FAllStrList; }
  // The lines of a section ("[name]" up to "[End]" or the last line).
  TStringList sectionLines(const std::wstring& name) const;

protected:
  // Runs after the message table has been loaded.
  virtual void afterMsgListLoaded() {}

private:
  void loadLanguageText(IResources& res, bool bEncryptedFormText);
  void loadMessageTable();
  void applyLine(TForm& form, const std::wstring& line);

  std::wstring FSoftVer;
  TLanguage FLang;
  std::wstring FLangName;
  std::map<std::wstring, std::wstring> FMsgList;
  TStringList FAllStrList;
};

}  // namespace ws::ui
