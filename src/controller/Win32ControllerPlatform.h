#pragma once
// Win32 implementations of the main window's own platform interfaces.
#include "controller/ControllerPlatform.h"

namespace ws {

class TWin32Clock final : public IClock {
public:
  std::uint64_t tickMs() override;
  void sleep(unsigned milliseconds) override;
  std::wstring localTimestamp() override;
  std::wstring localDate() override;
};

// SHBrowseForFolderW with the new dialog style.
class TWin32FolderBrowser final : public IFolderBrowser {
public:
  std::optional<std::wstring> browseForFolder(std::uintptr_t owner, const std::wstring& title) override;
};

// The main thread's message queue.
class TWin32Application final : public IApplication {
public:
  void processMessages() override;
  void postQuit(int exitCode) override;
  // A mutex named for the product in the global namespace (the local one
  // where the global cannot be used).
  std::shared_ptr<void> claimProduct(const std::wstring& productId) override;
  bool bringToFront(const std::wstring& caption) override;
};

}  // namespace ws
