#pragma once
// The registry as the program uses it: roots, keys opened with an access mask
// (which also selects the 32- or 64-bit view), typed values. Results are the
// platform's error codes so callers can report them as Windows would.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ws {

enum class HKeyRoot : std::uint8_t { ClassesRoot, CurrentUser, LocalMachine, Users };

// Access rights, with the values the platform gives them.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;

// Error codes of the registry calls.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorInvalidParameter = 87;

enum class TRegType : std::uint32_t {
  None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7, Qword = 11
};

struct TRegValue {
  TRegType type = TRegType::None;
  std::vector<std::uint8_t> data;
};

class IRegistryKey {
public:
  virtual ~IRegistryKey() = default;
  virtual long queryValue(const std::wstring& name, TRegValue& value) = 0;
  virtual long setValue(const std::wstring& name, TRegType type, const std::vector<std::uint8_t>& data) = 0;
  virtual long deleteValue(const std::wstring& name) = 0;
  virtual long enumSubKeys(std::vector<std::wstring>& names) = 0;
  virtual long enumValueNames(std::vector<std::wstring>& names) = 0;
  // Deletes a direct sub-key that has no sub-keys of its own, in this key's view.
  virtual long deleteSubKey(const std::wstring& name) = 0;
};

class IRegistry {
public:
  virtual ~IRegistry() = default;
  // Create-or-open (non-volatile). `created` tells whether the key is new.
  virtual long createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                         std::unique_ptr<IRegistryKey>& key, bool* created = nullptr) = 0;
  virtual long openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                       std::unique_ptr<IRegistryKey>& key) = 0;
};

// "HKCR", "HKCU", "HKLM", "HKU", and back (nothing for another name).
std::wstring rootName(HKeyRoot root);
std::optional<HKeyRoot> rootFromName(const std::wstring& name);
// A key path without the backslashes at its ends.
std::wstring trimmedKeyPath(std::wstring path);
// The path of the key above ("" for a key right below its root).
std::wstring parentKeyPath(const std::wstring& path);

// REG_SZ data as stored: UTF-16LE with its terminating NUL.
std::vector<std::uint8_t> regSzData(const std::wstring& text);
// Text of REG_SZ / REG_EXPAND_SZ data, up to the first NUL.
std::wstring regSzText(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> regDwordData(std::uint32_t value);
std::uint32_t regDwordValue(const std::vector<std::uint8_t>& data);

}  // namespace ws
