/*
 * Writes, reads and deletes the product's registry records through IRegistry and IRegistryKey: an
 * uninstall entry under HKLM, a URL protocol and a file association under the classes root and the
 * user's hive, and a Run value. Each public call opens the keys it needs through createRegKey or
 * openKey and holds them in unique_ptr, so they close on return or when an EAppError is thrown. No
 * state is kept between calls. Failures are handled in three ways: the uninstall entry shows
 * status codes in message boxes, the URL protocol raises EAppError, and the other calls stop
 * quietly. The shell is told only when a user choice or an open command really changed.
 */
#include "system/RegistryRecords.h"

#include <algorithm>
#include <optional>

#include "common/AppError.h"
#include "common/RegistryString.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// What RegSetValueExW answers for a key that was never opened.
constexpr long kErrorInvalidHandle = 6;


// The string data of a value, or nothing when it is missing or not a string.
std::optional<std::wstring> readText(IRegistryKey& key, const std::wstring& valueName) {
  TRegValue value;
  if (key.queryValue(valueName, value) != kErrorSuccess) return std::nullopt;
  // A failed query and a value of another type, such as a DWORD, both give nullopt, so callers
  // cannot tell a missing value from a non-string one.
  if (value.type != TRegType::Sz && value.type != TRegType::ExpandSz) return std::nullopt;
  return regSzText(value.data);
}

bool writeText(IRegistryKey& key, const std::wstring& valueName, const std::wstring& text) {
  return key.setValue(valueName, TRegType::Sz, regSzData(text)) == kErrorSuccess;
}

// Writes text unless the value already holds exactly it; true when written.
bool writeTextIfChanged(IRegistryKey& key, const std::wstring& valueName, const std::wstring& text, bool& failed) {
  // A missing value reads as nullopt, which never equals text, so it gets written. When the value
  // already matches, failed is not touched, so callers must start it at false. For example, with
  // "App.File" stored and "App.File" passed, this returns false and writes nothing.
  if (readText(key, valueName) == text) return false;
  failed = !writeText(key, valueName, text);
  return !failed;
}

[[noreturn]] void raiseSetDataFailed(const std::wstring& valueName) {
  throw EAppError(formatMessage(kMsgFailedToSetData, valueName));
}

// kFileExtsKeyBase begins with a backslash, and this drops it so createKey gets a path relative to
// root: "\SOFTWARE\..." becomes "SOFTWARE\...". Only one leading backslash is removed.
std::wstring withoutLeadingBackslash(const std::wstring& path) {
  return !path.empty() && path.front() == L'\\' ? path.substr(1) : path;
}

// Creates-or-opens root\path with KEY_ALL_ACCESS in the given view.
std::unique_ptr<IRegistryKey> openOrCreate(IRegistry& reg, TRegView view, HKeyRoot root, const std::wstring& path) {
  std::unique_ptr<IRegistryKey> key;
  // The failing status is dropped here, so callers only learn whether a key came back.
  if (createRegKey(reg, view, root, withoutLeadingBackslash(path), kKeyAllAccess, key) != kErrorSuccess) return nullptr;
  return key;
}

// Recurses into every child before asking parent to delete name, so keys go bottom-up. A key that
// cannot be opened or listed still gets the delete attempt, and the result of that attempt is not
// checked.
void deleteTreeBelow(IRegistry& reg, HKeyRoot root, IRegistryKey& parent, const std::wstring& parentPath,
                     std::uint32_t access, const std::wstring& name) {
  const std::wstring path = parentPath + L"\\" + name;
  std::unique_ptr<IRegistryKey> key;
  if (reg.openKey(root, path, access, key) == kErrorSuccess && key) {
    std::vector<std::wstring> children;
    if (key->enumSubKeys(children) == kErrorSuccess) {
      // Children are visited from last to first, and each child's own subtree is gone before the
      // child itself is deleted.
      for (auto i = children.size(); i-- > 0;) deleteTreeBelow(reg, root, *key, path, access, children[i]);
    }
    // This key's handle is closed before the parent deletes the key.
    key.reset();
  }
  parent.deleteSubKey(name);
}

// Opens or creates root\path and sets its unnamed default value; false if either step fails.
bool writeDefaultValue(IRegistry& reg, HKeyRoot root, const std::wstring& path, const std::wstring& text) {
  auto key = openOrCreate(reg, TRegView::Default, root, path);
  return key && writeText(*key, L"", text);
}

// The association's steps; false when one of them fails and the rest is left undone.
bool writeAssociation(IRegistry& reg, const std::wstring& ext, const std::wstring& progId,
                      const std::wstring& description, const std::wstring& exePath, const std::wstring& params,
                      bool& userChoiceChanged) {
  // The && chain stops at the first failed write, so the later keys are not touched. For example,
  // if HKCR\<ext> cannot be written, the progId keys are never created.
  const bool classWritten =
      writeDefaultValue(reg, HKeyRoot::ClassesRoot, ext, progId) &&
      writeDefaultValue(reg, HKeyRoot::ClassesRoot, progId, description) &&
      writeDefaultValue(reg, HKeyRoot::ClassesRoot, progId + L"\\" + kOpenCommandKey, openCommand(exePath, params)) &&
      // The user's own class registration, which Explorer merges over the machine's.
      writeDefaultValue(reg, HKeyRoot::CurrentUser, kClassesKeyBase + ext, progId);
  if (!classWritten) return false;
  // The FileExts\<ext> key is created and then closed at once when the temporary is destroyed.
  // Only its success is checked before UserChoice is created below it.
  if (!openOrCreate(reg, TRegView::Default, HKeyRoot::CurrentUser, kFileExtsKeyBase + ext)) return false;
  auto choice =
      openOrCreate(reg, TRegView::Default, HKeyRoot::CurrentUser, kFileExtsKeyBase + ext + L"\\" + kUserChoiceKey);
  if (!choice) return false;
  bool failed = false;
  // userChoiceChanged is true only when Progid was actually rewritten. A repeat call with the same
  // progId leaves it false, so the caller skips the shell notification.
  userChoiceChanged = writeTextIfChanged(*choice, kValProgid, progId, failed);
  return !failed;
}

}  // namespace

long createRegKey(IRegistry& reg, TRegView view, HKeyRoot root, const std::wstring& subKeyPath,
                  std::uint32_t access, std::unique_ptr<IRegistryKey>& key) {
  // Only the 64-bit view adds the WOW64 64-key flag; Default passes access unchanged.
  if (view == TRegView::Bits64) access |= kKeyWow64_64Key;
  return reg.createKey(root, subKeyPath, access, key);
}

void showErrorCode(IMessageBoxes& boxes, long code) {
  boxes.showAppMessage(std::to_wstring(code), kMbOk | kMbIconInformation);
}

void setRegText(IRegistryKey* key, IMessageBoxes& boxes, const std::wstring& valueName, const std::wstring& text) {
  // A null key is reported as status 6 without setValue being called, so a key that was never
  // created still produces one message box per value.
  const long rc = key ? key->setValue(valueName, TRegType::Sz, regSzData(text)) : kErrorInvalidHandle;
  if (rc != kErrorSuccess) showErrorCode(boxes, rc);
}

void setRegTextIfAny(IRegistryKey* key, IMessageBoxes& boxes, const std::wstring& valueName,
                     const std::wstring& text) {
  // Empty text writes nothing and shows nothing.
  if (!text.empty()) setRegText(key, boxes, valueName, text);
}

std::wstring uninstallKeyPath(const std::wstring& softId) { return std::wstring(kUninstallKeyBase) + L"\\" + softId; }

void writeUninstallEntry(IRegistry& reg, IMessageBoxes& boxes, const std::wstring& softId,
                         const std::wstring& displayName, const std::wstring& mainExePath,
                         const std::wstring& installDir, const std::wstring& version, const std::wstring& publisher) {
  std::unique_ptr<IRegistryKey> key;
  // The key is opened with set-value rights only. A failed create is shown here, and the writes
  // below still run, each then showing status 6 for the null key.
  const long rc = createRegKey(reg, TRegView::Default, HKeyRoot::LocalMachine, uninstallKeyPath(softId), kKeySetValue, key);
  if (rc != kErrorSuccess) showErrorCode(boxes, rc);
  // The same quoted path goes into DisplayIcon and ExePath; readInstalledIconPath strips the
  // quotes again.
  const std::wstring quotedExe = quoted(mainExePath);
  setRegText(key.get(), boxes, kValDisplayName, displayName);
  setRegTextIfAny(key.get(), boxes, kValDisplayIcon, quotedExe);
  setRegText(key.get(), boxes, kValUninstallString, installDir + L"\\" + kUninstallerFileName);
  setRegTextIfAny(key.get(), boxes, kValDisplayVersion, version);
  setRegTextIfAny(key.get(), boxes, kValPublisher, publisher);
  setRegTextIfAny(key.get(), boxes, kValExePath, quotedExe);
}

void writeUninstallDetails(IRegistry& reg, const std::wstring& softId, const std::wstring& quietUninstallCommand,
                           const std::wstring& installDir, std::uint64_t sizeKiB, const std::wstring& installDate) {
  std::unique_ptr<IRegistryKey> key;
  // A failed create ends the call silently, unlike writeUninstallEntry. The results of the writes
  // below are not checked.
  if (createRegKey(reg, TRegView::Default, HKeyRoot::LocalMachine, uninstallKeyPath(softId), kKeySetValue, key) !=
      kErrorSuccess)
    return;
  writeText(*key, kValQuietUninstallString, quietUninstallCommand);
  writeText(*key, kValInstallLocation, installDir);
  // The DWORD holds at most 0xFFFFFFFF KiB, so 5,000,000,000 KiB is stored as 4,294,967,295.
  key->setValue(kValEstimatedSize, TRegType::Dword,
                regDwordData(static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeKiB, 0xFFFFFFFFu))));
  writeText(*key, kValInstallDate, installDate);
  key->setValue(kValNoModify, TRegType::Dword, regDwordData(1));
  key->setValue(kValNoRepair, TRegType::Dword, regDwordData(1));
}

std::wstring readInstalledIconPath(IRegistry& reg, const std::wstring& softId) {
  const std::wstring icon = regReadString(reg, HKeyRoot::LocalMachine, uninstallKeyPath(softId), kValDisplayIcon);
  // Removes every double quote, so an icon path stored inside quotes comes back as the bare path.
  return replaceAllText(icon, L"\"", L"", true);
}

std::wstring readInstalledVersion(IRegistry& reg, const std::wstring& softId) {
  return regReadString(reg, HKeyRoot::LocalMachine, uninstallKeyPath(softId), kValDisplayVersion);
}

void deleteRegTree(IRegistry& reg, HKeyRoot root, const std::wstring& parentPath, std::uint32_t access,
                   const std::wstring& name) {
  std::unique_ptr<IRegistryKey> parent;
  // A parent that cannot be opened ends the call with nothing deleted.
  if (reg.openKey(root, parentPath, access, parent) != kErrorSuccess || !parent) return;
  deleteTreeBelow(reg, root, *parent, parentPath, access, name);
}

void deleteUninstallEntry(IRegistry& reg, const std::wstring& softId) {
  deleteRegTree(reg, HKeyRoot::LocalMachine, kUninstallKeyBase, kKeyAllAccess, softId);
}

std::wstring openCommand(const std::wstring& exePath, const std::wstring& params) {
  // exePath C:\A\a.exe with params -m gives the quoted path, then -m, then "%1". With empty
  // params, a single space separates the path from "%1".
  return quoted(exePath) + L" " + (params.empty() ? L"" : params + L" ") + L"\"%1\"";
}

void registerUrlProtocol(IRegistry& reg, IShell& shell, const std::wstring& rootKeyName,
                         const std::wstring& protocolName, const std::wstring& exePath) {
  // Keys are closed as a raised error leaves this function, before the caller sees it.
  auto key = openOrCreate(reg, TRegView::Bits64, HKeyRoot::ClassesRoot, rootKeyName);
  if (!key) return;
  // The default and URL Protocol values are rewritten on every call; only the open command below
  // is compared first.
  if (!writeText(*key, L"", protocolName)) raiseSetDataFailed(L"");
  if (!writeText(*key, kValUrlProtocol, exePath)) raiseSetDataFailed(kValUrlProtocol);
  // The protocol key is closed before its command subkey is opened.
  key.reset();
  auto command = openOrCreate(reg, TRegView::Bits64, HKeyRoot::ClassesRoot, rootKeyName + L"\\" + kOpenCommandKey);
  if (!command) return;
  bool failed = false;
  // No params are passed here, so the command is the quoted path followed by "%1".
  const bool changed = writeTextIfChanged(*command, L"", openCommand(exePath), failed);
  if (failed) raiseSetDataFailed(L"");
  command.reset();
  // The notification runs after the command key is closed. It is skipped when the command already
  // matched, even if the two values above were rewritten.
  if (changed) notifyAssociationsChanged(shell);
}

void registerFileAssociation(IRegistry& reg, IShell& shell, const std::wstring& ext, const std::wstring& progId,
                             const std::wstring& description, const std::wstring& exePath,
                             const std::wstring& params) {
  bool changed = false;
  // The notification needs both a complete run and a changed user choice.
  if (writeAssociation(reg, ext, progId, description, exePath, params, changed) && changed) {
    notifyAssociationsChanged(shell);
  }
}

void notifyAssociationsChanged(IShell& shell) {
  // Sends the association change, then all events, then a setting change for the Environment area
  // that waits at most 100 ms.
  shell.changeNotify(kShcneAssocChanged, kShcnfIdList);
  shell.changeNotify(kShcneAllEvents, kShcnfIdList);
  shell.broadcastSettingChange(L"Environment", 100);
}

void setRunAtStartup(IRegistry& reg, const std::wstring& valueName, bool add, const std::wstring& exePath) {
  // The Run key lies in the user's hive, so the value affects only the current user.
  auto key = openOrCreate(reg, TRegView::Default, HKeyRoot::CurrentUser, kRunKey);
  if (!key) return;
  if (add) {
    bool failed = false;
    // The path is stored quoted, and a value that already matches is left alone. A failed write is
    // ignored.
    writeTextIfChanged(*key, valueName, quoted(exePath), failed);
    return;
  }
  TRegValue existing;
  // The value is deleted only when the query finds it, so removing a missing value does nothing.
  if (key->queryValue(valueName, existing) == kErrorSuccess) key->deleteValue(valueName);
}

}  // namespace ws
