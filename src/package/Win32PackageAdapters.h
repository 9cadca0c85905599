#pragma once
// Win32 implementations of the extraction's platform interfaces.
#include "package/MessageDispatcher.h"
#include "package/PackageFileSystem.h"

namespace ws {

// PeekMessage / TranslateMessage / DispatchMessage over the calling thread's
// queue; a WM_QUIT met there is posted again for the main loop.
class TWin32MessageDispatcher final : public IMessageDispatcher {
public:
  void dispatchPending() override;
};

// Wide paths in the "\\?\" form, so paths past MAX_PATH work too.
class TWin32PackageFileSystem final : public IPackageFileSystem {
public:
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& path) override;
  std::unique_ptr<IOutputTree> openTree(const std::wstring& destination) override;
};

// "C:\a\..\b" -> "\\?\C:\b", "\\srv\share\x" -> "\\?\UNC\srv\share\x".
std::wstring longPath(const std::wstring& path);

// Names stored without the UTF-8 flag, in the system's OEM code page.
std::wstring oemToWide(const std::uint8_t* bytes, std::size_t count);

// A name upper-cased as the file system compares names (a TNameKey).
std::wstring upperCaseName(const std::wstring& name);

// The processors this process may run on.
unsigned availableCores();

}  // namespace ws
