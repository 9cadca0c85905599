#pragma once
// In-memory registry that behaves like the real one where the program relies
// on it: case-insensitive names, create-or-open, separate 32- and 64-bit views
// of HKEY_LOCAL_MACHINE\Software, access masks checked, keys that deny access.
#include <map>
#include <optional>
#include <set>

#include "common/Registry.h"

namespace ws::fakes {

class FakeRegistry final : public IRegistry {
public:
  long createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                 std::unique_ptr<IRegistryKey>& key, bool* created = nullptr) override;
  long openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
               std::unique_ptr<IRegistryKey>& key) override;

  // Inspection and set-up for tests; `view` is 0, kKeyWow64_64Key or kKeyWow64_32Key.
  bool keyExists(HKeyRoot root, const std::wstring& path, std::uint32_t view = 0) const;
  std::optional<TRegValue> value(HKeyRoot root, const std::wstring& path, const std::wstring& name,
                                 std::uint32_t view = 0) const;
  std::wstring stringValue(HKeyRoot root, const std::wstring& path, const std::wstring& name,
                           std::uint32_t view = 0) const;
  void setValue(HKeyRoot root, const std::wstring& path, const std::wstring& name, TRegType type,
                std::vector<std::uint8_t> data, std::uint32_t view = 0);
  void setString(HKeyRoot root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                 std::uint32_t view = 0);
  // Opening or creating this key (and keys below it) fails with access denied
  // when the requested access includes `deniedAccess`.
  void denyAccess(HKeyRoot root, const std::wstring& path, std::uint32_t deniedAccess = kKeyAllAccess,
                  std::uint32_t view = 0);
  std::vector<std::wstring> subKeys(HKeyRoot root, const std::wstring& path, std::uint32_t view = 0) const;
  // Every key with its values (names as written, type, data in hex), one line
  // each, for comparing the whole registry before and after.
  std::string snapshot() const;

  struct Node {
    std::map<std::wstring, TRegValue> values;  // upper-cased name → value
    std::map<std::wstring, std::wstring> valueNames;  // upper-cased → as written
  };

  // Upper-cased full path of a key in the given view, e.g. "HKLM\SOFTWARE\WOW6432NODE\X".
  static std::wstring canonical(HKeyRoot root, const std::wstring& path, std::uint32_t access);

  std::map<std::wstring, Node> nodes;          // canonical path → key
  std::map<std::wstring, std::wstring> names;  // canonical path → path as first written
  std::map<std::wstring, std::uint32_t> denied;

private:
  long access(const std::wstring& canon, std::uint32_t access) const;
  void ensure(const std::wstring& canon, const std::wstring& leafName);
};

}  // namespace ws::fakes
