#pragma once
// The three general operations on one registry string value.
#include <string>

#include "common/Registry.h"

namespace ws {

inline constexpr wchar_t kMsgInvalidDataType[] = L"Invalid data type for '%s'";
inline constexpr wchar_t kMsgFailedToSetData[] = L"Failed to set data for '%s'";

// KEY_ALL_ACCESS, default view, key created when missing. Missing key or value
// gives empty text; a value that is not a string raises "Invalid data type".
std::wstring regReadString(IRegistry& reg, HKeyRoot root, const std::wstring& keyPath,
                           const std::wstring& valueName);
// KEY_ALL_ACCESS, default view, key created when missing; REG_SZ. A failed
// open or write raises "Failed to set data".
void regWriteString(IRegistry& reg, HKeyRoot root, const std::wstring& keyPath,
                    const std::wstring& valueName, const std::wstring& text);
// KEY_READ in the 64-bit view, key created when missing; never raises.
std::wstring regReadString64(IRegistry& reg, HKeyRoot root, const std::wstring& keyPath,
                             const std::wstring& valueName);

}  // namespace ws
