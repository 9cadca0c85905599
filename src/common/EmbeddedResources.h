#pragma once
// Data carried inside the program file, addressed by name and type. Lookup is
// case-insensitive ("configfile" of type "file" finds CONFIGFILE / FILE).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ws {

inline constexpr wchar_t kResourceTypeFile[] = L"file";
inline constexpr wchar_t kResourceConfigFile[] = L"configfile";
inline constexpr wchar_t kResourceZipFile[] = L"zipfile";
// The program as it is without its package, which a setup program with an
// embedded package writes out as its uninstaller (put there by setup-pack).
inline constexpr wchar_t kResourceUninstaller[] = L"uninstaller";
inline constexpr wchar_t kMsgResourceNotFound[] = L"Resource %s not found";

class IResources {
public:
  virtual ~IResources() = default;
  // The resource's bytes, valid while the module is loaded; nothing when the
  // lookup or the load fails.
  virtual std::optional<std::span<const std::uint8_t>> find(const std::wstring& name,
                                                            const std::wstring& typeName) = 0;
};

bool resourceExists(IResources& res, const std::wstring& name, const std::wstring& typeName);
// The resource's bytes; raises "Resource %s not found" when it is missing.
std::span<const std::uint8_t> loadResourceData(IResources& res, const std::wstring& name,
                                               const std::wstring& typeName);
// The resource as text with every line ended by CR LF. asUtf8 decodes UTF-8
// (byte-order mark skipped); otherwise a BOM chooses, else the ANSI code page.
void loadResourceText(IResources& res, const std::wstring& name, const std::wstring& typeName,
                      bool asUtf8, std::wstring& text);

}  // namespace ws
