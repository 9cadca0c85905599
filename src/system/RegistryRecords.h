#pragma once
// The product's records in the registry: uninstall entry, URL protocol, file
// associations and the run-at-startup value. Each call opens and closes what
// it needs.
#include <string>

#include "common/Registry.h"
#include "system/MessageBoxes.h"
#include "system/Shell.h"

namespace ws {

inline constexpr wchar_t kUninstallKeyBase[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr wchar_t kFileExtsKeyBase[] = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
inline constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kClassesKeyBase[] = L"SOFTWARE\\Classes\\";
inline constexpr wchar_t kOpenCommandKey[] = L"shell\\open\\command";
inline constexpr wchar_t kUserChoiceKey[] = L"UserChoice";
inline constexpr wchar_t kUninstallerFileName[] = L"unin.exe";

inline constexpr wchar_t kValDisplayName[] = L"DisplayName";
inline constexpr wchar_t kValDisplayIcon[] = L"DisplayIcon";
inline constexpr wchar_t kValUninstallString[] = L"UninstallString";
inline constexpr wchar_t kValDisplayVersion[] = L"DisplayVersion";
inline constexpr wchar_t kValPublisher[] = L"Publisher";
inline constexpr wchar_t kValExePath[] = L"ExePath";
inline constexpr wchar_t kValUrlProtocol[] = L"URL Protocol";
inline constexpr wchar_t kValProgid[] = L"Progid";
inline constexpr wchar_t kValQuietUninstallString[] = L"QuietUninstallString";
inline constexpr wchar_t kValInstallLocation[] = L"InstallLocation";
inline constexpr wchar_t kValEstimatedSize[] = L"EstimatedSize";
inline constexpr wchar_t kValInstallDate[] = L"InstallDate";
inline constexpr wchar_t kValNoModify[] = L"NoModify";
inline constexpr wchar_t kValNoRepair[] = L"NoRepair";


enum class TRegView { Default, Bits64 };

// RegCreateKeyExW with the view's flag added to access; the status code.
long createRegKey(IRegistry& reg, TRegView view, HKeyRoot root, const std::wstring& subKeyPath,
                  std::uint32_t access, std::unique_ptr<IRegistryKey>& key);
// REG_SZ with its NUL; a failing status is shown with showErrorCode.
void setRegText(IRegistryKey* key, IMessageBoxes& boxes, const std::wstring& valueName, const std::wstring& text);
void setRegTextIfAny(IRegistryKey* key, IMessageBoxes& boxes, const std::wstring& valueName,
                     const std::wstring& text);
void showErrorCode(IMessageBoxes& boxes, long code);

std::wstring uninstallKeyPath(const std::wstring& softId);
void writeUninstallEntry(IRegistry& reg, IMessageBoxes& boxes, const std::wstring& softId,
                         const std::wstring& displayName, const std::wstring& mainExePath,
                         const std::wstring& installDir, const std::wstring& version, const std::wstring& publisher);
// What "Apps & features" and deployment tools read besides the entry's own
// values: the quiet uninstall command, the folder, the size in KiB, the date
// (YYYYMMDD), and that the product can be neither changed nor repaired.
void writeUninstallDetails(IRegistry& reg, const std::wstring& softId, const std::wstring& quietUninstallCommand,
                           const std::wstring& installDir, std::uint64_t sizeKiB, const std::wstring& installDate);
std::wstring readInstalledIconPath(IRegistry& reg, const std::wstring& softId);
std::wstring readInstalledVersion(IRegistry& reg, const std::wstring& softId);
void deleteUninstallEntry(IRegistry& reg, const std::wstring& softId);

// `"<exePath>" "%1"`, or with params between path and argument.
std::wstring openCommand(const std::wstring& exePath, const std::wstring& params = {});
// In the 64-bit view of HKCR; a failed write raises "Failed to set data for '%s'".
// The shell is told only when the open command changed.
void registerUrlProtocol(IRegistry& reg, IShell& shell, const std::wstring& rootKeyName,
                         const std::wstring& protocolName, const std::wstring& exePath);
// HKCR\<ext> = progId, HKCR\<progId> = description, HKCR\<progId>\shell\open\command
// = openCommand(exePath, params), the user's class HKCU\SOFTWARE\Classes\<ext> = progId,
// and the user's choice FileExts\<ext>\UserChoice "Progid" = progId. Failures end it
// quietly; the shell is told only when the user's choice changed.
void registerFileAssociation(IRegistry& reg, IShell& shell, const std::wstring& ext, const std::wstring& progId,
                             const std::wstring& description, const std::wstring& exePath,
                             const std::wstring& params);
void notifyAssociationsChanged(IShell& shell);
void setRunAtStartup(IRegistry& reg, const std::wstring& valueName, bool add, const std::wstring& exePath);

// Deletes `name` below the open key with every key under it, deepest first.
void deleteRegTree(IRegistry& reg, HKeyRoot root, const std::wstring& parentPath, std::uint32_t access,
                   const std::wstring& name);

}  // namespace ws
