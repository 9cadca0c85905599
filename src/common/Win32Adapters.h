#pragma once
// Win32 implementations of the shared platform interfaces.
#include "common/EmbeddedResources.h"
#include "common/Folders.h"
#include "common/Registry.h"

namespace ws {

class TWin32Registry final : public IRegistry {
public:
  long createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                 std::unique_ptr<IRegistryKey>& key, bool* created = nullptr) override;
  long openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
               std::unique_ptr<IRegistryKey>& key) override;
};

// Resources of the program's own module (or of `module`, an HMODULE).
class TWin32Resources final : public IResources {
public:
  explicit TWin32Resources(void* module = nullptr) : module_(module) {}
  std::optional<std::span<const std::uint8_t>> find(const std::wstring& name,
                                                    const std::wstring& typeName) override;

private:
  void* module_;
};

class TWin32SystemFolders final : public ISystemFolders {
public:
  std::wstring specialFolder(int csidl) override;
  std::wstring moduleFileName() override;
};

}  // namespace ws
