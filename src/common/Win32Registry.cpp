/*
 * Implements the registry interface over the Win32 registry API. TWin32Registry opens or creates a
 * key under one of four roots and hands back a TWin32Key. That key owns the HKEY and keeps the
 * 32/64-bit view bits of the access mask. It reads, writes and deletes values, lists subkey and
 * value names, and deletes subkeys in that same view. Its methods return Win32 error codes.
 */
#include <windows.h>

#include "common/Win32Adapters.h"

namespace ws {
namespace {

HKEY rootHandle(HKeyRoot root) {
  switch (root) {
    case HKeyRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case HKeyRoot::CurrentUser: return HKEY_CURRENT_USER;
    case HKeyRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case HKeyRoot::Users: return HKEY_USERS;
  }
  // An unlisted enum value falls back to the current user's root.
  return HKEY_CURRENT_USER;
}

class TWin32Key final : public IRegistryKey {
public:
  TWin32Key(HKEY key, REGSAM view) : key_(key), view_(view) {}
  // The destructor closes the handle, so each key object owns one HKEY and copying is forbidden.
  ~TWin32Key() override { RegCloseKey(key_); }
  TWin32Key(const TWin32Key&) = delete;
  TWin32Key& operator=(const TWin32Key&) = delete;

  long queryValue(const std::wstring& name, TRegValue& value) override {
    DWORD type = 0, size = 0;
    // The first call only asks for the size. The loop then reads into a buffer of that size, and
    // retries with the new size when the value grew in between (ERROR_MORE_DATA).
    LONG rc = RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size);
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
      value.data.resize(size);
      rc = RegQueryValueExW(key_, name.c_str(), nullptr, &type, value.data.data(), &size);
      if (rc == ERROR_SUCCESS) {
        // The second size may be smaller than the first, so the data is trimmed to what was
        // actually read.
        value.data.resize(size);
        value.type = static_cast<TRegType>(type);
        return kErrorSuccess;
      }
    }
    return rc;
  }

  long setValue(const std::wstring& name, TRegType type, const std::vector<std::uint8_t>& data) override {
    return RegSetValueExW(key_, name.c_str(), 0, static_cast<DWORD>(type), data.data(),
                          static_cast<DWORD>(data.size()));
  }

  long deleteValue(const std::wstring& name) override { return RegDeleteValueW(key_, name.c_str()); }

  long enumSubKeys(std::vector<std::wstring>& names) override {
    // Registry subkey names hold at most 255 characters and value names at most 16383, so these
    // capacities fit any name plus its terminator.
    return enumNames(names, 256, [this](DWORD i, wchar_t* buffer, DWORD* len) {
      return RegEnumKeyExW(key_, i, buffer, len, nullptr, nullptr, nullptr, nullptr);
    });
  }

  long enumValueNames(std::vector<std::wstring>& names) override {
    return enumNames(names, 16384, [this](DWORD i, wchar_t* buffer, DWORD* len) {
      return RegEnumValueW(key_, i, buffer, len, nullptr, nullptr, nullptr, nullptr);
    });
  }

  long deleteSubKey(const std::wstring& name) override {
    // RegDeleteKeyExW is missing on 32-bit Windows XP; there is only one view there.
    using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
    const auto fn = reinterpret_cast<DeleteKeyEx>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
    // The view bits kept from the access mask are passed on, so the subkey is deleted in the same
    // view the key was opened in.
    if (fn) return fn(key_, name.c_str(), view_, 0);
    return RegDeleteKeyW(key_, name.c_str());
  }

private:
  // Collects names by index until the platform says there are no more.
  template <typename EnumFn>
  static long enumNames(std::vector<std::wstring>& names, DWORD capacity, EnumFn enumAt) {
    names.clear();
    std::wstring buffer(capacity, L'\0');
    for (DWORD i = 0;; ++i) {
      // len is reset every round because each call overwrites it with the name's length, which
      // excludes the terminator.
      DWORD len = capacity;
      const LONG rc = enumAt(i, buffer.data(), &len);
      if (rc == ERROR_NO_MORE_ITEMS) return kErrorSuccess;
      if (rc != ERROR_SUCCESS) return rc;
      names.emplace_back(buffer.data(), len);
    }
  }

  HKEY key_;
  REGSAM view_;
};

// Only the WOW64 view bits are kept; deleteSubKey passes them on.
constexpr REGSAM viewOf(std::uint32_t access) { return access & (KEY_WOW64_64KEY | KEY_WOW64_32KEY); }

}  // namespace

long TWin32Registry::createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                               std::unique_ptr<IRegistryKey>& key, bool* created) {
  HKEY handle = nullptr;
  DWORD disposition = 0;
  const LONG rc = RegCreateKeyExW(rootHandle(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  access, nullptr, &handle, &disposition);
  if (rc != ERROR_SUCCESS) return rc;
  key = std::make_unique<TWin32Key>(handle, viewOf(access));
  // created is optional; the disposition tells a new key from one that already existed.
  if (created) *created = disposition == REG_CREATED_NEW_KEY;
  return kErrorSuccess;
}

long TWin32Registry::openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                             std::unique_ptr<IRegistryKey>& key) {
  HKEY handle = nullptr;
  const LONG rc = RegOpenKeyExW(rootHandle(root), path.c_str(), 0, access, &handle);
  if (rc != ERROR_SUCCESS) return rc;
  key = std::make_unique<TWin32Key>(handle, viewOf(access));
  return kErrorSuccess;
}

}  // namespace ws
