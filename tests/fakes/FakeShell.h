#pragma once
// The shell over a FakeFileSystem: saved links become files there and can be
// read back; shell executes and notifications are recorded.
#include <map>
#include <vector>

#include "common/AppError.h"
#include "common/Folders.h"
#include "common/TextHelpers.h"
#include "fakes/FakeFileSystem.h"
#include "system/Shell.h"

namespace ws::fakes {

class FakeShell final : public IShell {
public:
  explicit FakeShell(FakeFileSystem& files) : files_(files) {
    folders[kCsidlDesktop] = L"C:\\Users\\tester\\Desktop";
    folders[kCsidlPrograms] = L"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    for (const auto& [id, path] : folders) files_.addDirectory(path);
  }

  struct Execute {
    std::wstring verb, file, params, directory;
    int show = 0;
    std::uintptr_t owner = 0;
  };
  struct Notification {
    long eventId = 0;
    unsigned flags = 0;
  };

  std::wstring folderPath(int csidl) override {
    const auto it = folders.find(csidl);
    return it == folders.end() ? std::wstring() : it->second;
  }
  bool saveLink(const TShellLink& link, const std::wstring& path) override {
    savedPaths.push_back(path);
    if (onSave) onSave(path);
    if (!linkObjectError.empty() && savedPaths.size() > linkErrorAfter) throw EAppError(linkObjectError);
    if (failSaves) return false;
    if (files_.writeNewFile(path, {}) != 0) return false;
    links_[upperCase(files_.resolve(path))] = link;
    return true;
  }
  std::intptr_t shellExecute(std::uintptr_t owner, const std::wstring& verb, const std::wstring& file,
                             const std::wstring& params, const std::wstring& directory, int show) override {
    executes.push_back({verb, file, params, directory, show, owner});
    return executeResult;
  }
  long lastExecuteError() override { return executeResult > 32 ? 0 : executeError; }
  void changeNotify(long eventId, unsigned flags) override { notifications.push_back({eventId, flags}); }
  void broadcastSettingChange(const std::wstring& area, unsigned timeoutMs) override {
    broadcasts.push_back(area + L"/" + std::to_wstring(timeoutMs));
  }

  // The link saved at path, while its file still exists.
  std::optional<TShellLink> linkAt(const std::wstring& path) const {
    const auto it = links_.find(upperCase(files_.resolve(path)));
    if (it == links_.end() || !files_.exists(path)) return std::nullopt;
    return it->second;
  }

  std::map<int, std::wstring> folders;
  std::vector<std::wstring> savedPaths;
  bool failSaves = false;
  std::wstring linkObjectError;  // non-empty: the link object cannot be created
  std::size_t linkErrorAfter = 0;  // saves that still succeed before linkObjectError applies
  std::function<void(const std::wstring& path)> onSave;  // runs as each link is saved
  std::vector<Execute> executes;
  std::intptr_t executeResult = 42;
  long executeError = 0;  // the system's error code a failing execute leaves
  std::vector<Notification> notifications;
  std::vector<std::wstring> broadcasts;

private:
  FakeFileSystem& files_;
  std::map<std::wstring, TShellLink> links_;
};

}  // namespace ws::fakes
