/*
 * Converts between root names and roots, trims and splits key paths, and encodes and decodes value
 * data. String data is UTF-16LE; DWORD data is four little-endian bytes.
 */
#include "common/Registry.h"

#include "common/TextHelpers.h"

namespace ws {

std::wstring rootName(HKeyRoot root) {
  switch (root) {
    case HKeyRoot::ClassesRoot: return L"HKCR";
    case HKeyRoot::CurrentUser: return L"HKCU";
    case HKeyRoot::LocalMachine: return L"HKLM";
    case HKeyRoot::Users: return L"HKU";
  }
  return L"?";
}

// A linear, case-sensitive search over the four roots, so "hkcu" gives nothing.
std::optional<HKeyRoot> rootFromName(const std::wstring& name) {
  for (const HKeyRoot root : {HKeyRoot::ClassesRoot, HKeyRoot::CurrentUser, HKeyRoot::LocalMachine, HKeyRoot::Users})
    if (rootName(root) == name) return root;
  return std::nullopt;
}

// For example, "\Software\X\" becomes "Software\X".
std::wstring trimmedKeyPath(std::wstring path) {
  while (!path.empty() && path.front() == L'\\') path.erase(path.begin());
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring parentKeyPath(const std::wstring& path) {
  // "Software\X\Y" gives "Software\X"; a path without a backslash gives empty text.
  const auto at = path.rfind(L'\\');
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

std::vector<std::uint8_t> regSzData(const std::wstring& text) { return wideToUtf16Le(text, true); }

std::wstring regSzText(const std::vector<std::uint8_t>& data) {
  std::size_t bytes = 0;
  while (bytes + 1 < data.size() && (data[bytes] != 0 || data[bytes + 1] != 0)) bytes += 2;
  return utf16LeToWide(data.data(), bytes);
}

std::vector<std::uint8_t> regDwordData(std::uint32_t value) {
  // Little-endian: 0x12345678 is stored as 78 56 34 12.
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t regDwordValue(const std::vector<std::uint8_t>& data) {
  std::uint32_t v = 0;
  // Short data is zero-extended, so {0x05} reads as 5; bytes past the fourth are ignored.
  for (std::size_t i = 0; i < 4 && i < data.size(); ++i) v |= std::uint32_t(data[i]) << (8 * i);
  return v;
}

}  // namespace ws
