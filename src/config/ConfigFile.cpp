/*
 * Builds the product configuration from the JSON embedded in the setup program: the text is
 * parsed, its names are checked, and only then is each key copied into its field through readText,
 * readFlag or readTrue. The download source is handled by install mode. An install works it out
 * from the JSON or, failing that, from the setup program's file name, and writes it to the product
 * key under HKEY_CURRENT_USER. Any other run reads it back from that key. Free helpers beside the
 * class derive, store and read that source, and find a name from the program's file name.
 */
#include "config/ConfigFile.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/AppError.h"
#include "common/RegistryString.h"
#include "common/SafeNames.h"

namespace ws {
namespace {

using nlohmann::json;

inline constexpr wchar_t kMsgNotJson[] = L"The embedded configuration is not valid JSON: %s";
inline constexpr wchar_t kMsgNotObject[] = L"The embedded configuration is not a JSON object";
inline constexpr wchar_t kMsgUnsafeName[] = L"The embedded configuration is refused: ";

json parseDocument(const std::wstring& data) {
  // Empty data gives an empty object, so every field keeps its empty or false default.
  if (data.empty()) return json::object();
  json doc;
  try {
    // A parser error becomes EAppError carrying the parser's own message.
    doc = json::parse(wideToUtf8(data));
  } catch (const json::exception& e) {
    throw EAppError(formatMessage(kMsgNotJson, utf8ToWide(e.what())));
  }
  // A document whose top level is an array, string or number is refused.
  if (!doc.is_object()) throw EAppError(kMsgNotObject);
  return doc;
}

std::wstring readText(const json& doc, const char* key) {
  const auto it = doc.find(key);
  // A missing key or a value of another type (number, bool, null) reads as empty; nothing is
  // converted to text.
  if (it == doc.end() || !it->is_string()) return {};
  return utf8ToWide(it->get<std::string>());
}

// The identifier and the names that become paths, before any of them is used.
void checkNames(const json& doc) {
  // Throws on the first unsafe name; the constructor calls this before reading any field, so
  // nothing from a refused document is stored.
  for (const TConfigName& name : kConfigNames) {
    const std::string problem = configNameProblem(name, readText(doc, name.key));
    if (!problem.empty()) throw EAppError(kMsgUnsafeName + utf8ToWide(problem));
  }
}

// Loose truth: booleans as they are, any non-zero number, any non-empty string (even "0"), and any
// object or array count as true; null and a missing key count as false.
bool readFlag(const json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end()) return false;
  switch (it->type()) {
    case json::value_t::boolean: return it->get<bool>();
    case json::value_t::number_integer: return it->get<std::int64_t>() != 0;
    case json::value_t::number_unsigned: return it->get<std::uint64_t>() != 0;
    case json::value_t::number_float: return it->get<double>() != 0.0;
    case json::value_t::string: return !it->get_ref<const std::string&>().empty();
    case json::value_t::object:
    case json::value_t::array: return true;
    default: return false;
  }
}

// Only JSON true: a key that weakens a check is not switched on by "false" or "no".
bool readTrue(const json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}

// Only the two AppData macros are expanded. The check ignores case, so "%AppData%\x" is expanded
// like "%appdata%\x". The two never overlap, because "%localappdata%" has no "%appdata%" inside
// it.
std::wstring expandMacros(const std::wstring& text, ISystemFolders& folders) {
  if (text.empty()) return text;
  std::wstring out = text;
  if (containsText(upperCase(kMacroAppData), upperCase(out)))
    out = replaceAllText(out, kMacroAppData, getRoamingAppDataDir(folders), false);
  if (containsText(upperCase(kMacroLocalAppData), upperCase(out)))
    out = replaceAllText(out, kMacroLocalAppData, getLocalAppDataDir(folders), false);
  return out;
}

}  // namespace

// For SoftId "abc" this gives "SOFTWARE\abc".
std::wstring productKeyPath(const std::wstring& softId) { return kProductKeyPrefix + softId; }

// exeFileName_ is set in the initializer list because the install-mode branch below derives the
// source from it.
TConfigFile::TConfigFile(const std::wstring& configFileData, bool bInstallMode, IRegistry& registry,
                         ISystemFolders& folders)
    : FbInstallMode(bInstallMode), exeFileName_(getExeFileName(folders)) {
  const json doc = parseDocument(configFileData);
  checkNames(doc);
  SoftId = readText(doc, cfgkey::SoftId);
  Title = readText(doc, cfgkey::Title);
  Version = readText(doc, cfgkey::Version);
  if (FbInstallMode) {
    FromSource = readText(doc, cfgkey::FromSource);
    if (FromSource.empty()) deriveSourceFromFileName(exeFileName_, FromSource, FromKeywordID);
    // In install mode the source is written on every run, even when it came out as "none".
    saveSourceToProductKey(registry, SoftId, FromSource, FromKeywordID);
  } else {
    FromSource = readSourceFromProductKey(registry, SoftId);
  }
  BigTitle = readText(doc, cfgkey::BigTitle);
  Description = readText(doc, cfgkey::Description);
  MainProg = readText(doc, cfgkey::MainProg);
  MainProgPath = readText(doc, cfgkey::MainProgPath);
  ShortcutName = readText(doc, cfgkey::ShortcutName);
  // Keeps the configured name, because useEnglishTexts may overwrite ShortcutName and
  // shortcutNames must still list both.
  configuredShortcutName_ = ShortcutName;
  OpenWebsiteAfterInstall = readText(doc, cfgkey::OpenWebsiteAfterInstall);
  OpenWebsiteAfterUninstall = readText(doc, cfgkey::OpenWebsiteAfterUninstall);
  ProgramDirName = readText(doc, cfgkey::ProgramDirName);
  XPSupported = readFlag(doc, cfgkey::XPSupported);
  RegDllName = readText(doc, cfgkey::RegDllName);
  RegDllName2 = readText(doc, cfgkey::RegDllName2);
  RegDllName3 = readText(doc, cfgkey::RegDllName3);
  ProductURL = readText(doc, cfgkey::ProductURL);
  RunAsAdmin = readFlag(doc, cfgkey::RunAsAdmin);
  RunAtStartup = readFlag(doc, cfgkey::RunAtStartup);
  ServiceExeFileName = readText(doc, cfgkey::ServiceExeFileName);
  StartupByService = readFlag(doc, cfgkey::StartupByService);
  ServiceName = readText(doc, cfgkey::ServiceName);
  ServiceDisplayName = readText(doc, cfgkey::ServiceDisplayName);
  AfterInstBat1 = readText(doc, cfgkey::AfterInstBat1);
  AfterInstBat2 = readText(doc, cfgkey::AfterInstBat2);
  AfterUninstallBat = readText(doc, cfgkey::AfterUninstallBat);
  RunParamForSetting = readText(doc, cfgkey::RunParamForSetting);
  DotNetCheck = readFlag(doc, cfgkey::DotNetCheck);
  DotNetVerRequired = readText(doc, cfgkey::DotNetVerRequired);
  UninstallGenRegKey = readFlag(doc, cfgkey::UninstallGenRegKey);
  ConfigPathForUinstall = expandMacros(readText(doc, cfgkey::ConfigPathForUinstall), folders);
  ConfigFileDeletedBeforeInstall = expandMacros(readText(doc, cfgkey::ConfigFileDeletedBeforeInstall), folders);
  // A value such as ".abc|.xyz" becomes two entries.
  splitToList(AssociatedExts, readText(doc, cfgkey::AssociatedExts), L'|');
  ProtocalRootKeyName = readText(doc, cfgkey::ProtocalRootKeyName);
  Protocalname = readText(doc, cfgkey::Protocalname);
  AutoStartInstall = readFlag(doc, cfgkey::AutoStartInstall);
  // Unlike the other flags, only JSON true turns this on.
  AllowDowngrade = readTrue(doc, cfgkey::AllowDowngrade);
  TitleEn = readText(doc, cfgkey::TitleEn);
  BigTitleEn = readText(doc, cfgkey::BigTitleEn);
  DescriptionEn = readText(doc, cfgkey::DescriptionEn);
  ShortcutNameEn = readText(doc, cfgkey::ShortcutNameEn);
}

// Order is current name, configured name, English name; empty and repeated names are dropped. With
// configured "Foo" and English "Foo En" after useEnglishTexts, the result is ["Foo En", "Foo"].
TStringList TConfigFile::shortcutNames() const {
  TStringList names;
  for (const std::wstring* name : {&ShortcutName, &configuredShortcutName_, &ShortcutNameEn})
    if (!name->empty() && std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
  return names;
}

// A text is replaced only where its English counterpart is non-empty; the others keep the
// configured language.
void TConfigFile::useEnglishTexts() {
  for (auto [text, english] : {std::pair{&Title, &TitleEn}, std::pair{&BigTitle, &BigTitleEn},
                               std::pair{&Description, &DescriptionEn}, std::pair{&ShortcutName, &ShortcutNameEn}})
    if (!english->empty()) *text = *english;
}

// Only the exact text "none" counts as no source.
bool TConfigFile::isValidSourceFound() const { return FromSource != kSourceNone; }

std::wstring TConfigFile::getDynamicNameFromAPPName(const std::wstring& keyword) const {
  return ws::getDynamicNameFromAPPName(exeFileName_, keyword);
}

// For file "Setup_T12.exe" and keyword "Setup", both "_T" and the keyword are present, so the text
// before the first "_T", "Setup", is returned. Either one missing gives an empty string.
std::wstring getDynamicNameFromAPPName(const std::wstring& fileName, const std::wstring& keyword) {
  static constexpr wchar_t kMarker[] = L"_T";
  if (!containsText(kMarker, fileName) || !containsText(keyword, fileName)) return {};
  return fileName.substr(0, fileName.find(kMarker));
}

// Every character must have a code from 45 to 128, so a space, "(" or "!" fails; an empty text
// passes because the loop never runs.
bool isSourceText(const std::wstring& text) {
  for (wchar_t c : text) {
    const auto code = static_cast<unsigned>(c);
    if (code < 45 || code > 128) return false;
  }
  return true;
}

void deriveSourceFromFileName(const std::wstring& fileName, std::wstring& source, std::wstring& keywordId) {
  source.clear();
  keywordId.clear();
  // A name with no underscore gives source "none" and no keyword id.
  if (!containsText(L"_", fileName)) {
    source = kSourceNone;
    return;
  }
  if (containsText(L"-k", fileName)) {
    const std::wstring afterMarker = deleteUpTo(fileName, L"-k", true);
    // The keyword id is the text following "-k", up to its first underscore.
    keywordId = afterMarker.substr(0, afterMarker.find(L'_'));
  }
  std::wstring tail = fileName.substr(lastPos(L"_", fileName));
  // ".exe" is dropped in any letter case.
  if (tail.size() >= 4 && sameTextIgnoringCase(tail.substr(tail.size() - 4), L".exe")) tail = dropLastChars(tail, 4);
  // Marks of the copy numbers (1) to (5) and [1] to [5] are removed, so "baidu(1)" becomes
  // "baidu".
  for (const wchar_t* copyMark : {L"(1)", L"(2)", L"(3)", L"(4)", L"(5)", L"[1]", L"[2]", L"[3]", L"[4]", L"[5]"}) {
    tail = replaceAllText(tail, copyMark, L"", true);
  }
  // A tail with a character outside the allowed range is not kept; the source falls back to
  // "none".
  source = isSourceText(tail) ? tail : std::wstring(kSourceNone);
}

void saveSourceToProductKey(IRegistry& registry, const std::wstring& softId, const std::wstring& source,
                            const std::wstring& keywordId) {
  regWriteString(registry, HKeyRoot::CurrentUser, productKeyPath(softId), kValueSource, source);
  // The keyword id is written only when there is one; an earlier "kid" value is then left as it
  // was.
  if (!keywordId.empty()) regWriteString(registry, HKeyRoot::CurrentUser, productKeyPath(softId), kValueKid, keywordId);
}

std::wstring readSourceFromProductKey(IRegistry& registry, const std::wstring& softId) {
  return regReadString(registry, HKeyRoot::CurrentUser, productKeyPath(softId), kValueSource);
}

}  // namespace ws
