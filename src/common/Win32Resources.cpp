/*
 * Finds a resource by name and type in the module, or in the program's own when the module is
 * null, and returns a span over its bytes, or nothing when it is absent or cannot be loaded.
 */
#include <windows.h>

#include "common/Win32Adapters.h"

namespace ws {

std::optional<std::span<const std::uint8_t>> TWin32Resources::find(const std::wstring& name,
                                                                   const std::wstring& typeName) {
  // The loader upper-cases string names and types, so any letter case matches.
  const auto module = static_cast<HMODULE>(module_);
  HRSRC info = FindResourceW(module, name.c_str(), typeName.c_str());
  if (!info) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return std::nullopt;
  // The span points into the loaded module image and is not a copy.
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size);
}

}  // namespace ws
