/*
 * Keeps the registry in maps keyed by canonical path. canonical upper-cases a path and prefixes
 * the root name; for HKLM\Software without the 64-bit flag, it also redirects into WOW6432NODE.
 * createKey and openKey check `denied` along the key and its ancestors, then hand out a FakeKey. A
 * FakeKey holds only the canonical path and a reference to the registry, so each call looks the
 * node up afresh and sees keys created or deleted since it was opened. `names` keeps each key's
 * spelling for listings.
 */
#include "fakes/FakeRegistry.h"

#include "common/TextHelpers.h"

namespace ws::fakes {
namespace {

class FakeKey final : public IRegistryKey {
public:
  FakeKey(FakeRegistry& reg, std::wstring canon, std::uint32_t access)
      : reg_(reg), canon_(std::move(canon)), access_(access) {}

  long queryValue(const std::wstring& name, TRegValue& value) override {
    // Reading needs kKeyQueryValue in the mask the key was opened with; a node deleted since
    // opening gives not-found.
    if (!(access_ & kKeyQueryValue)) return kErrorAccessDenied;
    auto* node = node_();
    if (!node) return kErrorFileNotFound;
    const auto it = node->values.find(upperCase(name));
    if (it == node->values.end()) return kErrorFileNotFound;
    value = it->second;
    return kErrorSuccess;
  }
  long setValue(const std::wstring& name, TRegType type, const std::vector<std::uint8_t>& data) override {
    if (!(access_ & kKeySetValue)) return kErrorAccessDenied;
    auto* node = node_();
    if (!node) return kErrorFileNotFound;
    // Values are keyed upper-case, so "Ver" and "VER" are one value; the latest spelling is kept
    // for listings.
    node->values[upperCase(name)] = TRegValue{type, data};
    node->valueNames[upperCase(name)] = name;
    return kErrorSuccess;
  }
  long deleteValue(const std::wstring& name) override {
    if (!(access_ & kKeySetValue)) return kErrorAccessDenied;
    auto* node = node_();
    if (!node || !node->values.erase(upperCase(name))) return kErrorFileNotFound;
    node->valueNames.erase(upperCase(name));
    return kErrorSuccess;
  }
  long enumSubKeys(std::vector<std::wstring>& names) override {
    if (!(access_ & kKeyEnumerateSubKeys)) return kErrorAccessDenied;
    names.clear();
    const std::wstring prefix = canon_ + L"\\";
    for (const auto& [path, display] : reg_.names) {
      // Lists direct children only: under HKLM\SOFTWARE\X, the key ...\X\A is listed as "A" but
      // ...\X\A\B is not. Each name is the last part as first written.
      if (path.rfind(prefix, 0) == 0 && path.find(L'\\', prefix.size()) == std::wstring::npos)
        names.push_back(display.substr(display.rfind(L'\\') + 1));
    }
    return kErrorSuccess;
  }
  long enumValueNames(std::vector<std::wstring>& names) override {
    if (!(access_ & kKeyQueryValue)) return kErrorAccessDenied;
    names.clear();
    // Names come in the order of their upper-cased forms, with their written spelling; a missing
    // node gives an empty list and still succeeds.
    if (auto* node = node_()) for (const auto& [upper, name] : node->valueNames) names.push_back(name);
    return kErrorSuccess;
  }
  long deleteSubKey(const std::wstring& name) override {
    // No access check against the key's mask. The child name is passed through trimmedKeyPath and
    // upper-cased, like key paths.
    const std::wstring child = canon_ + L"\\" + upperCase(trimmedKeyPath(name));
    if (!reg_.nodes.count(child)) return kErrorFileNotFound;
    const std::wstring prefix = child + L"\\";
    for (const auto& [path, node] : reg_.nodes)
      if (path.rfind(prefix, 0) == 0) return kErrorAccessDenied;  // the platform refuses non-leaf keys
    reg_.nodes.erase(child);
    reg_.names.erase(child);
    return kErrorSuccess;
  }

private:
  FakeRegistry::Node* node_() {
    const auto it = reg_.nodes.find(canon_);
    return it == reg_.nodes.end() ? nullptr : &it->second;
  }
  FakeRegistry& reg_;
  std::wstring canon_;
  std::uint32_t access_;
};

}  // namespace

std::wstring FakeRegistry::canonical(HKeyRoot root, const std::wstring& path, std::uint32_t access) {
  std::wstring p = upperCase(trimmedKeyPath(path));
  // A 32-bit process sees HKLM\Software's 32-bit half unless it asks for the 64-bit view.
  const bool software = root == HKeyRoot::LocalMachine && (p == L"SOFTWARE" || p.rfind(L"SOFTWARE\\", 0) == 0);
  // "Software\Foo" upper-cases to SOFTWARE\FOO; substr(8) drops the eight letters of SOFTWARE,
  // giving SOFTWARE\WOW6432NODE\FOO. Paths already under WOW6432NODE, and any requested with
  // kKeyWow64_64Key, stay as they are.
  if (software && !(access & kKeyWow64_64Key) && p.rfind(L"SOFTWARE\\WOW6432NODE", 0) != 0) {
    p = L"SOFTWARE\\WOW6432NODE" + p.substr(8);
  }
  return p.empty() ? rootName(root) : rootName(root) + L"\\" + p;
}

long FakeRegistry::access(const std::wstring& canon, std::uint32_t requested) const {
  // A denial on the key or on any ancestor applies. The view flags are masked out, so only real
  // rights can match a denial.
  for (std::wstring p = canon; !p.empty(); p = parentKeyPath(p)) {
    const auto it = denied.find(p);
    if (it != denied.end() && (it->second & requested & ~(kKeyWow64_64Key | kKeyWow64_32Key))) return kErrorAccessDenied;
  }
  return kErrorSuccess;
}

void FakeRegistry::ensure(const std::wstring& canon, const std::wstring& leafName) {
  // An existing key keeps its first spelling.
  if (nodes.count(canon)) return;
  // Parents made on the way keep the canonical (upper-case) spelling.
  for (std::wstring c = parentKeyPath(canon); c.find(L'\\') != std::wstring::npos && !nodes.count(c); c = parentKeyPath(c)) {
    nodes[c];
    names[c] = c;
  }
  // The new key itself keeps the caller's spelling of its last part.
  nodes[canon];
  names[canon] = parentKeyPath(canon) + L"\\" + leafName;
}

long FakeRegistry::createKey(HKeyRoot root, const std::wstring& path, std::uint32_t accessMask,
                             std::unique_ptr<IRegistryKey>& key, bool* created) {
  const std::wstring canon = canonical(root, path, accessMask);
  // Denial is checked before anything is created, so a refused create leaves no key behind.
  if (const long rc = access(canon, accessMask)) return rc;
  // Taken before ensure, so created tells whether this call made the key.
  const bool isNew = !nodes.count(canon);
  const std::wstring given = trimmedKeyPath(path);
  if (canon.find(L'\\') != std::wstring::npos) ensure(canon, given.substr(given.rfind(L'\\') + 1));
  if (created) *created = isNew;
  key = std::make_unique<FakeKey>(*this, canon, accessMask);
  return kErrorSuccess;
}

long FakeRegistry::openKey(HKeyRoot root, const std::wstring& path, std::uint32_t accessMask,
                           std::unique_ptr<IRegistryKey>& key) {
  const std::wstring canon = canonical(root, path, accessMask);
  // A bare root opens even without a node. A missing key reports not-found before any denial is
  // checked.
  if (!nodes.count(canon) && canon.find(L'\\') != std::wstring::npos) return kErrorFileNotFound;
  if (const long rc = access(canon, accessMask)) return rc;
  key = std::make_unique<FakeKey>(*this, canon, accessMask);
  return kErrorSuccess;
}

bool FakeRegistry::keyExists(HKeyRoot root, const std::wstring& path, std::uint32_t view) const {
  // The view goes where canonical expects an access mask, so only its 64-bit flag changes the
  // result.
  return nodes.count(canonical(root, path, view)) > 0;
}

std::optional<TRegValue> FakeRegistry::value(HKeyRoot root, const std::wstring& path, const std::wstring& name,
                                             std::uint32_t view) const {
  const auto node = nodes.find(canonical(root, path, view));
  if (node == nodes.end()) return std::nullopt;
  const auto it = node->second.values.find(upperCase(name));
  if (it == node->second.values.end()) return std::nullopt;
  return it->second;
}

std::wstring FakeRegistry::stringValue(HKeyRoot root, const std::wstring& path, const std::wstring& name,
                                       std::uint32_t view) const {
  const auto v = value(root, path, name, view);
  return v ? regSzText(v->data) : std::wstring();
}

void FakeRegistry::setValue(HKeyRoot root, const std::wstring& path, const std::wstring& name, TRegType type,
                            std::vector<std::uint8_t> data, std::uint32_t view) {
  std::unique_ptr<IRegistryKey> key;
  // The key and its parents are made through createKey, then the value is written straight into
  // nodes under the same canonical path.
  createKey(root, path, kKeyAllAccess | view, key);
  auto& node = nodes[canonical(root, path, view)];
  node.values[upperCase(name)] = TRegValue{type, std::move(data)};
  node.valueNames[upperCase(name)] = name;
}

void FakeRegistry::setString(HKeyRoot root, const std::wstring& path, const std::wstring& name,
                             const std::wstring& text, std::uint32_t view) {
  setValue(root, path, name, TRegType::Sz, regSzData(text), view);
}

void FakeRegistry::denyAccess(HKeyRoot root, const std::wstring& path, std::uint32_t deniedAccess,
                              std::uint32_t view) {
  // Replaces any earlier denial on the same key; the view chooses which half of HKLM\Software is
  // covered.
  denied[canonical(root, path, view)] = deniedAccess;
}

std::vector<std::wstring> FakeRegistry::subKeys(HKeyRoot root, const std::wstring& path, std::uint32_t view) const {
  std::vector<std::wstring> out;
  const std::wstring prefix = canonical(root, path, view) + L"\\";
  for (const auto& [p, display] : names)
    if (p.rfind(prefix, 0) == 0 && p.find(L'\\', prefix.size()) == std::wstring::npos)
      out.push_back(display.substr(display.rfind(L'\\') + 1));
  return out;
}

std::string FakeRegistry::snapshot() const {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Keys come out sorted by canonical path. Each value is on an indented line with its name,
  // numeric type and data as two lower-case hex digits per byte, so bytes 0x01 0xAB give "01ab".
  for (const auto& [canon, node] : nodes) {
    const auto name = names.find(canon);
    out += wideToUtf8(name == names.end() ? canon : name->second) + "\n";
    for (const auto& [upper, value] : node.values) {
      const auto written = node.valueNames.find(upper);
      out += "  " + wideToUtf8(written == node.valueNames.end() ? upper : written->second) + " (" +
             std::to_string(static_cast<unsigned>(value.type)) + ") ";
      for (const std::uint8_t b : value.data) out += std::string{kHex[b >> 4], kHex[b & 15]};
      out += "\n";
    }
  }
  return out;
}

}  // namespace ws::fakes
