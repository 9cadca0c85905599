#pragma once
// The facts start-up works out before the main window decides anything:
// command-line options, the embedded configuration text, the mode, and the
// display name some products take from the setup program's file name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/EmbeddedResources.h"
#include "common/Folders.h"
#include "config/ConfigFile.h"
#include "system/RegistryRecords.h"
#include "ui/UiLanguage.h"

namespace ws {

inline constexpr wchar_t kArgSilent[] = L"astart";
inline constexpr wchar_t kArgSilentShort[] = L"/s";
inline constexpr wchar_t kArgDir[] = L"dir=";
inline constexpr wchar_t kArgDirShort[] = L"/d=";
inline constexpr wchar_t kArgLogFile[] = L"/log=";
// "/lang=en" or "/lang=zh": the interface language whatever the user's is.
inline constexpr wchar_t kArgLanguage[] = L"/lang=";
inline constexpr wchar_t kLanguageEnglish[] = L"en";
inline constexpr wchar_t kLanguageChinese[] = L"zh";
inline constexpr wchar_t kMsgConfigDataEmpty[] = L"config data is empty";

struct TStartupOptions {
  bool silent = false;
  std::wstring baseFolder;
  std::wstring firstArgument;
  std::wstring logFile;  // given with /log=, else empty
  std::optional<ui::TLanguage> language;  // forced with /lang=
};

// Arguments without the program name. Later directory arguments win.
TStartupOptions parseCommandLine(const std::vector<std::wstring>& args, const std::wstring& defaultBaseFolder);

// Enciphered build data (hex forms) that start-up and the installation compare with.
struct TBuildData {
  std::wstring autoInstallTokenHex;
  std::wstring displayNameIdHex[3];
  std::wstring displayNameKeywordHex[2];
  std::wstring assocProductIdHex;
  std::wstring assocFileNameHex;
};

// The display name cut from the file name, for the products that use one.
std::wstring getNameFromExe(const TConfigFile& config, const TBuildData& build);

// The embedded configuration as text; empty when there is none.
std::wstring loadConfigurationText(IResources& resources);

// Only a program file named exactly "unin.exe" is the uninstaller.
bool isInstallerFileName(const std::wstring& fileName);

// The forced language, else Chinese for a user of any Chinese interface and
// English for everybody else.
ui::TLanguage chooseLanguage(const TStartupOptions& options, std::uint16_t userInterfaceLanguage);

}  // namespace ws
