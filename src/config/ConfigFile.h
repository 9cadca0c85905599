#pragma once
// The product configuration embedded in the setup program: one flat JSON
// object read once at start-up, plus where the program was downloaded from.
#include <string>

#include "common/Folders.h"
#include "common/Registry.h"
#include "common/TextHelpers.h"

namespace ws {

// Configuration keys, spelled as vendors write them.
namespace cfgkey {
inline constexpr char SoftId[] = "SoftId";
inline constexpr char Title[] = "Title";
inline constexpr char Version[] = "Version";
inline constexpr char FromSource[] = "FromSource";
inline constexpr char BigTitle[] = "BigTitle";
inline constexpr char Description[] = "Description";
inline constexpr char MainProg[] = "MainProg";
inline constexpr char MainProgPath[] = "MainProgPath";
inline constexpr char ShortcutName[] = "ShortcutName";
inline constexpr char OpenWebsiteAfterInstall[] = "OpenWebsiteAfterInstall";
inline constexpr char OpenWebsiteAfterUninstall[] = "OpenWebsiteAfterUninstall";
inline constexpr char ProgramDirName[] = "ProgramDirName";
inline constexpr char XPSupported[] = "XPSupported";
inline constexpr char RegDllName[] = "RegDllName";
inline constexpr char RegDllName2[] = "RegDllName2";
inline constexpr char RegDllName3[] = "RegDllName3";
inline constexpr char ProductURL[] = "ProductURL";
inline constexpr char RunAsAdmin[] = "RunAsAdmin";
inline constexpr char RunAtStartup[] = "RunAtStartup";
inline constexpr char ServiceExeFileName[] = "ServiceExeFileName";
inline constexpr char StartupByService[] = "StartupByService";
inline constexpr char ServiceName[] = "ServiceName";
inline constexpr char ServiceDisplayName[] = "ServiceDisplayName";
inline constexpr char AfterInstBat1[] = "AfterInstBat1";
inline constexpr char AfterInstBat2[] = "AfterInstBat2";
inline constexpr char AfterUninstallBat[] = "AfterUninstallBat";
inline constexpr char RunParamForSetting[] = "RunParamForSetting";
inline constexpr char DotNetCheck[] = "DotNetCheck";
inline constexpr char DotNetVerRequired[] = "DotNetVerRequired";
inline constexpr char UninstallGenRegKey[] = "UninstallGenRegKey";
inline constexpr char ConfigPathForUinstall[] = "ConfigPathForUinstall";
inline constexpr char ConfigFileDeletedBeforeInstall[] = "ConfigFileDeletedBeforeInstall";
inline constexpr char AssociatedExts[] = "AssociatedExts";
inline constexpr char ProtocalRootKeyName[] = "ProtocalRootKeyName";
inline constexpr char Protocalname[] = "Protocalname";
inline constexpr char AutoStartInstall[] = "AutoStartInstall";
// A signed package older than the installed product is installed all the same.
inline constexpr char AllowDowngrade[] = "AllowDowngrade";
// The product's texts for users of another language than Chinese (optional).
inline constexpr char TitleEn[] = "TitleEn";
inline constexpr char BigTitleEn[] = "BigTitleEn";
inline constexpr char DescriptionEn[] = "DescriptionEn";
inline constexpr char ShortcutNameEn[] = "ShortcutNameEn";
}  // namespace cfgkey

// Values of the product key HKEY_CURRENT_USER\SOFTWARE\<SoftId>.
inline constexpr wchar_t kProductKeyPrefix[] = L"SOFTWARE\\";
inline constexpr wchar_t kValueSource[] = L"source";
inline constexpr wchar_t kValueKid[] = L"kid";
inline constexpr wchar_t kSourceNone[] = L"none";
inline constexpr wchar_t kMacroAppData[] = L"%appdata%";
inline constexpr wchar_t kMacroLocalAppData[] = L"%localappdata%";

class TConfigFile {
public:
  // Raises EAppError when configFileData is neither empty nor a JSON object,
  // or when its identifier or a name that becomes a path is not safe to use
  // (common/SafeNames.h).
  TConfigFile(const std::wstring& configFileData, bool bInstallMode, IRegistry& registry,
              ISystemFolders& folders);

  bool isValidSourceFound() const;
  std::wstring getDynamicNameFromAPPName(const std::wstring& keyword) const;

  bool FbInstallMode = false;
  std::wstring Title, SoftId, Version, FromSource, FromKeywordID, BigTitle, Description;
  std::wstring ProgramDirName, MainProgPath, MainProg, ShortcutName;
  std::wstring OpenWebsiteAfterInstall, OpenWebsiteAfterUninstall;
  bool XPSupported = false;
  std::wstring ConfigPathForUinstall, AfterInstBat1, AfterInstBat2, AfterUninstallBat;
  std::wstring RunParamForSetting, ConfigFileDeletedBeforeInstall;
  bool DotNetCheck = false;
  std::wstring DotNetVerRequired;
  bool UninstallGenRegKey = false, RunAtStartup = false, StartupByService = false;
  std::wstring ServiceExeFileName, ServiceName, ServiceDisplayName;
  bool RunAsAdmin = false;
  std::wstring ProductURL, RegDllName, RegDllName2, RegDllName3;
  std::wstring ProtocalRootKeyName, Protocalname;
  TStringList AssociatedExts;
  bool AutoStartInstall = false;
  bool AllowDowngrade = false;
  // English texts of the product; empty when the configuration has none.
  std::wstring TitleEn, BigTitleEn, DescriptionEn, ShortcutNameEn;
  // Title, BigTitle, Description and ShortcutName become their English texts
  // where the configuration has them.
  void useEnglishTexts();
  // Every name the product's links may have been given: the current one and
  // the configuration's in both languages (an installation in one language
  // is removed by an uninstaller in the other).
  TStringList shortcutNames() const;

private:
  std::wstring exeFileName_;
  std::wstring configuredShortcutName_;
};

// Source and keyword id worked out from the setup program's file name.
void deriveSourceFromFileName(const std::wstring& fileName, std::wstring& source, std::wstring& keywordId);
bool isSourceText(const std::wstring& text);
void saveSourceToProductKey(IRegistry& registry, const std::wstring& softId, const std::wstring& source,
                            const std::wstring& keywordId);
std::wstring readSourceFromProductKey(IRegistry& registry, const std::wstring& softId);
std::wstring getDynamicNameFromAPPName(const std::wstring& fileName, const std::wstring& keyword);
std::wstring productKeyPath(const std::wstring& softId);

}  // namespace ws
