#pragma once
// What the program works out at start, before any window shows: command-line
// options, the embedded configuration, the mode, the process-wide objects.
#include <memory>
#include <string>
#include <vector>

#include "common/EmbeddedResources.h"
#include "common/Folders.h"
#include "common/Registry.h"
#include "config/ConfigFile.h"
#include "config/Obj_RegInfo.h"
#include "system/FileSystem.h"

namespace ws {

inline constexpr wchar_t kArgSilent[] = L"astart";
inline constexpr wchar_t kArgSilentShort[] = L"/s";
inline constexpr wchar_t kArgDir[] = L"dir=";
inline constexpr wchar_t kArgDirShort[] = L"/d=";
inline constexpr wchar_t kUninstallerFileName[] = L"unin.exe";
inline constexpr wchar_t kMsgConfigDataEmpty[] = L"config data is empty";

struct TStartupOptions {
  bool silent = false;
  std::wstring baseFolder;
  std::wstring firstArgument;
};

// Arguments without the program name. Later directory arguments win.
TStartupOptions parseCommandLine(const std::vector<std::wstring>& args, const std::wstring& defaultBaseFolder);

// Enciphered build data (hex forms) that start-up compares with.
struct TBuildData {
  std::wstring autoInstallTokenHex;
  std::wstring displayNameIdHex[3];
  std::wstring displayNameKeywordHex[2];
};

// The display name cut from the file name, for the products that use one.
std::wstring getNameFromExe(const TConfigFile& config, const TBuildData& build);

struct TPlatformServices {
  IRegistry& registry;
  IResources& resources;
  ISystemFolders& folders;
  IFileSystem& files;
};

struct TStartup {
  TStartupOptions options;
  bool configMissing = false;   // start-up ends: "config data is empty"
  bool installMode = true;
  std::wstring ownDir;
  std::wstring installDir;      // installer mode: base folder + "\" + ProgramDirName, created at once
  std::wstring nameFromExe;
  bool autoInstall = false;     // tmrAutoInst enabled
  std::unique_ptr<TConfigFile> config;
  std::unique_ptr<TRegSoftInfo> softInfo;
};

// Raises EAppError when the configuration cannot be read or recorded.
TStartup runStartup(const std::vector<std::wstring>& args, TPlatformServices& platform, const TBuildData& build);

}  // namespace ws
