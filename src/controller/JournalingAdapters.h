#pragma once
// The registry, the files and the shell as the registration steps see them
// inside a transaction: each change is told to the journal before it is made.
#include <cstdint>
#include <optional>
#include <string>

#include "common/Registry.h"
#include "system/FileSystem.h"
#include "system/Shell.h"

namespace ws {

// Told of each change before it is made (paths are full ones).
class IChangeJournal {
public:
  virtual ~IChangeJournal() = default;
  // The file is about to be written over, replaced or deleted: after this it
  // may no longer be at its place (kept aside), as if it had been deleted.
  virtual void beforeFileChange(const std::wstring& path) = 0;
  virtual void beforeAttributes(const std::wstring& path) = 0;
  // One folder that is missing is about to be made.
  virtual void beforeFolderMade(const std::wstring& path) = 0;
  virtual void beforeFolderRemoved(const std::wstring& path) = 0;
  virtual void beforeMove(const std::wstring& from, const std::wstring& to) = 0;
  // One key that is missing is about to be made; view is 0 or a kKeyWow64 flag.
  virtual void beforeKeyMade(HKeyRoot root, std::uint32_t view, const std::wstring& path) = 0;
  virtual void beforeValueChange(HKeyRoot root, std::uint32_t view, const std::wstring& path,
                                 const std::wstring& name, const std::optional<TRegValue>& before) = 0;
};

class TJournalingFiles final : public IFileSystem {
public:
  TJournalingFiles(IFileSystem& inner, IChangeJournal& journal) : inner_(inner), journal_(journal) {}
  bool fileExists(const std::wstring& path) override { return inner_.fileExists(path); }
  bool directoryExists(const std::wstring& path) override { return inner_.directoryExists(path); }
  bool copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists) override;
  bool setAttributes(const std::wstring& path, std::uint32_t attributes) override;
  TRemoval remove(const std::wstring& path, bool folder) override;
  std::unique_ptr<IOpenFolder> openFolder(const std::wstring& path, TRemoval& why) override {
    return inner_.openFolder(path, why);
  }
  bool forceDirectories(const std::wstring& path) override;
  std::wstring currentDirectory() override { return inner_.currentDirectory(); }
  long setCurrentDirectory(const std::wstring& path) override { return inner_.setCurrentDirectory(path); }
  bool listDirectory(const std::wstring& pattern, std::vector<TDirEntry>& entries) override {
    return inner_.listDirectory(pattern, entries);
  }
  std::wstring verbatimPath(const std::wstring& path) override { return inner_.verbatimPath(path); }
  std::wstring tempPath() override { return inner_.tempPath(); }
  bool freeBytesForCaller(const std::wstring& drive, std::uint64_t& bytes) override {
    return inner_.freeBytesForCaller(drive, bytes);
  }
  long writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) override;
  std::wstring errorText(long code) override { return inner_.errorText(code); }
  bool readFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) override {
    return inner_.readFile(path, bytes, maxBytes);
  }
  bool createDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) override;
  bool setFolderAccess(const std::wstring& path, const std::wstring& sddl) override {
    return inner_.setFolderAccess(path, sddl);
  }
  std::wstring folderAccess(const std::wstring& path) override { return inner_.folderAccess(path); }
  std::wstring accountSid() override { return inner_.accountSid(); }
  bool fileSize(const std::wstring& path, std::uint64_t& bytes) override { return inner_.fileSize(path, bytes); }
  bool readAttributes(const std::wstring& path, std::uint32_t& attributes) override {
    return inner_.readAttributes(path, attributes);
  }
  bool moveFile(const std::wstring& from, const std::wstring& to) override;
  // Not undone: what happens at the next restart is decided when the installation completes.
  bool moveAfterRestart(const std::wstring& from, const std::wstring& to) override {
    return inner_.moveAfterRestart(from, to);
  }

private:
  IFileSystem& inner_;
  IChangeJournal& journal_;
};

class TJournalingShell final : public IShell {
public:
  TJournalingShell(IShell& inner, IChangeJournal& journal) : inner_(inner), journal_(journal) {}
  std::wstring folderPath(int csidl) override { return inner_.folderPath(csidl); }
  bool saveLink(const TShellLink& link, const std::wstring& path) override {
    journal_.beforeFileChange(path);
    return inner_.saveLink(link, path);
  }
  std::intptr_t shellExecute(std::uintptr_t owner, const std::wstring& verb, const std::wstring& file,
                             const std::wstring& params, const std::wstring& directory, int showCommand) override {
    return inner_.shellExecute(owner, verb, file, params, directory, showCommand);
  }
  long lastExecuteError() override { return inner_.lastExecuteError(); }
  void changeNotify(long eventId, unsigned flags) override { inner_.changeNotify(eventId, flags); }
  void broadcastSettingChange(const std::wstring& area, unsigned timeoutMs) override {
    inner_.broadcastSettingChange(area, timeoutMs);
  }

private:
  IShell& inner_;
  IChangeJournal& journal_;
};

class TJournalingRegistry final : public IRegistry {
public:
  TJournalingRegistry(IRegistry& inner, IChangeJournal& journal) : inner_(inner), journal_(journal) {}
  long createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access, std::unique_ptr<IRegistryKey>& key,
                 bool* created = nullptr) override;
  long openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
               std::unique_ptr<IRegistryKey>& key) override;

private:
  IRegistry& inner_;
  IChangeJournal& journal_;
};

}  // namespace ws
