#pragma once
// Registering the extracted product with Windows: shortcuts, the uninstaller
// copy, associations, protocol, DLLs, start with Windows, the uninstall entry,
// the settings start and the after-install scripts, in that order. No step's
// result stops the others; an error raised by a step ends the sequence there.
#include <cstdint>
#include <functional>
#include <string>

#include "config/ConfigFile.h"
#include "controller/InstallLog.h"
#include "controller/InstallerPlatform.h"

namespace ws {

inline constexpr wchar_t kUninstallShortcutName[] = L"\u5378\u8F7D\u8F6F\u4EF6";  // "卸载软件"
inline constexpr wchar_t kConfigDatName[] = L"config.dat";
inline constexpr wchar_t kRegsvr32[] = L"regsvr32.exe";
inline constexpr wchar_t kRegsvr32Silent[] = L"/s-  ";
inline constexpr wchar_t kAssociationProgramArgument[] = L"asso";
inline constexpr wchar_t kPublisherBlank[] = L" ";
inline constexpr wchar_t kMsgServiceNameMissing[] = L"\u670D\u52A1\u540D\u672A\u586B";  // "服务名未填"
inline constexpr wchar_t kVerbOpen[] = L"open";

// Install directory + MainProgPath + MainProg, joined as they stand.
std::wstring getMainProgPath(const TConfigFile& config, const std::wstring& targetDir);
std::wstring uninstallerPath(const std::wstring& targetDir);
// The parameters regsvr32 gets for one DLL of the install directory.
std::wstring regsvr32Parameters(const std::wstring& targetDir, const std::wstring& dllName);
// ".zip" gives "zipFile".
std::wstring associationClassName(const std::wstring& extension);
// The folder of the main program + ServiceExeFileName.
std::wstring serviceProgramPath(const TConfigFile& config, const std::wstring& targetDir);

struct TRegistration {
  TInstallerPlatform& platform;
  const TConfigFile& config;
  std::wstring targetDir;      // without trailing backslash
  std::wstring ownDir;         // folder of the running program, with trailing backslash
  std::wstring ownPath;        // the running program file
  std::uintptr_t mainWindow = 0;
  TInstallLog& log;
  std::uint64_t installedBytes = 0;  // what the package put into the install directory
  bool silent = false;               // nobody to answer a message: it is only logged
  // Told the path (relative to the install directory) of each file a step is
  // about to write there, before it is written.
  std::function<void(const std::wstring& relative)> willWrite;
};

void registerSoftware(const TRegistration& r);

}  // namespace ws
