/*
 * Declares the Win32 implementations of the program's system interfaces (file system, shell,
 * processes, services, firewall and message boxes) together with the shared helpers win32ErrorText
 * and raiseComError. Each class overrides the interface declared in its own header. errorText on
 * the file-system and process classes forwards to win32ErrorText, so their messages share one
 * source. TComApartment ties COM initialisation to a scope on one thread. TWin32MessageBoxes keeps
 * an owner window and title that can be set after construction, once the main window exists.
 */
#pragma once
// Win32 implementations of the system interfaces.
#include <cstdint>
#include <memory>
#include <string>

#include "system/FileSystem.h"
#include "system/Firewall.h"
#include "system/MessageBoxes.h"
#include "system/Processes.h"
#include "system/Services.h"
#include "system/Shell.h"

namespace ws {

// The system's text for an error code or HRESULT, without trailing blanks
// and dots; empty when the system has none.
std::wstring win32ErrorText(long code);
// Raises the program's error with the system's text for a failed COM call.
[[noreturn]] void raiseComError(long hr);

// COM initialised (single-threaded apartment) for the calling thread while it lives.
class TComApartment {
public:
  TComApartment();
  ~TComApartment();
  // Not copyable, so the destructor runs once for each construction.
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;

private:
  bool initialised_;
};

class TWin32FileSystem final : public IFileSystem {
public:
  bool fileExists(const std::wstring& path) override;
  bool directoryExists(const std::wstring& path) override;
  bool copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists) override;
  bool setAttributes(const std::wstring& path, std::uint32_t attributes) override;
  TRemoval remove(const std::wstring& path, bool folder) override;
  std::unique_ptr<IOpenFolder> openFolder(const std::wstring& path, TRemoval& why) override;
  bool forceDirectories(const std::wstring& path) override;
  std::wstring currentDirectory() override;
  long setCurrentDirectory(const std::wstring& path) override;
  bool listDirectory(const std::wstring& pattern, std::vector<TDirEntry>& entries) override;
  std::wstring verbatimPath(const std::wstring& path) override;
  std::wstring tempPath() override;
  bool freeBytesForCaller(const std::wstring& drive, std::uint64_t& bytes) override;
  // saveLink treats a return of 0 as success.
  long writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) override;
  std::wstring errorText(long code) override { return win32ErrorText(code); }
  bool readFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) override;
  bool createDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) override;
  bool setFolderAccess(const std::wstring& path, const std::wstring& sddl) override;
  std::wstring folderAccess(const std::wstring& path) override;
  std::wstring accountSid() override;
  bool fileSize(const std::wstring& path, std::uint64_t& bytes) override;
  bool readAttributes(const std::wstring& path, std::uint32_t& attributes) override;
  bool moveFile(const std::wstring& from, const std::wstring& to) override;
  bool moveAfterRestart(const std::wstring& from, const std::wstring& to) override;
};

class TWin32Shell final : public IShell {
public:
  std::wstring folderPath(int csidl) override;
  bool saveLink(const TShellLink& link, const std::wstring& path) override;
  std::intptr_t shellExecute(std::uintptr_t owner, const std::wstring& verb, const std::wstring& file,
                             const std::wstring& params, const std::wstring& directory, int showCommand) override;
  // The error from the most recent shellExecute, 0 after a success.
  long lastExecuteError() override { return lastExecuteError_; }
  void changeNotify(long eventId, unsigned flags) override;
  void broadcastSettingChange(const std::wstring& area, unsigned timeoutMs) override;

private:
  // Written by every shellExecute call.
  long lastExecuteError_ = 0;
};

class TWin32Processes final : public IProcesses {
public:
  unsigned majorVersion() override;
  std::vector<TProcessEntry> processes() override;
  // The returned handle is released through closeHandle; 0 means the open failed.
  TProcessHandle openProcess(std::uint32_t pid, std::uint32_t access) override;
  void closeHandle(TProcessHandle handle) override;
  bool terminate(TProcessHandle process, std::uint32_t exitCode) override;
  bool enablePrivilege(TProcessHandle process, const std::wstring& privilegeName) override;
  // tokenCopied is set only once the source process's token has been duplicated, so the caller can
  // tell a token failure from a launch failure.
  TLaunch createWithTokenOf(TProcessHandle source, const TProcessStart& start, bool& tokenCopied) override;
  TLaunch create(const TProcessStart& start) override;
  std::uint32_t waitForExit(TProcessHandle process) override;
  bool waitForExitWithin(TProcessHandle process, unsigned timeoutMs) override;
  std::uint32_t shellWindowProcess() override;
  bool sessionOf(std::uint32_t pid, std::uint32_t& session) override;
  std::uint32_t currentProcessId() override;
  std::wstring imagePath(std::uint32_t pid) override;
  // Posts WM_CLOSE to the process's visible top-level windows and reports whether any was found,
  // without waiting.
  bool askToClose(std::uint32_t pid) override;
  std::wstring errorText(long code) override { return win32ErrorText(code); }
};

class TWin32ServiceControl final : public IServiceControl {
public:
  std::unique_ptr<IServiceManager> openManager(const std::wstring& database, std::uint32_t access) override;
  void sleep(unsigned milliseconds) override;
  void processPendingMessages() override;
};

// The firewall through "HNetCfg.FwPolicy2" and "HNetCfg.FWRule".
class TWin32Firewall final : public IFirewall {
public:
  std::unique_ptr<IFirewallRules> openRules() override;
};

// Boxes of the application: owner window and title are set once the main window exists.
class TWin32MessageBoxes final : public IMessageBoxes {
public:
  // Both default to empty, so boxes can be shown before the main window exists and completed later
  // with setApplication.
  TWin32MessageBoxes(std::uintptr_t mainWindow = 0, std::wstring title = {})
      : mainWindow_(mainWindow), title_(std::move(title)) {}
  void setApplication(std::uintptr_t mainWindow, std::wstring title) {
    mainWindow_ = mainWindow;
    title_ = std::move(title);
  }
  int showAppMessage(const std::wstring& text, unsigned style) override;
  // Changes only the title and keeps the owner window.
  void setTitle(const std::wstring& title) override { title_ = title; }
  int show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned style) override;

private:
  std::uintptr_t mainWindow_;
  std::wstring title_;
};

}  // namespace ws
