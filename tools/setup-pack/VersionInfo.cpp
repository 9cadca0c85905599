/*
 * Reads and writes the version resource as a tree of nodes. Each node has a 16-bit length, value
 * length and type, a UTF-16 key ended by a zero unit, and a value and children aligned to 4 bytes.
 * parseVersionInfo takes the thirteen fixed fields from the root's value and the texts of the
 * first string table. buildVersionInfo builds a new tree from the bottom up, with one table and
 * one translation for the given language.
 */
#include "setup-pack/VersionInfo.h"

#include <cwctype>

#include "common/TextHelpers.h"

namespace ws::pack {
namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedStructVersion = 0x00010000;
constexpr std::uint32_t kFlagsMask = 0x3F;
constexpr std::uint32_t kOsNtWindows32 = 0x00040004;
constexpr std::uint32_t kFileTypeApp = 1;
constexpr std::uint16_t kCodePageUnicode = 1200;
constexpr std::uint16_t kBinary = 0;
constexpr std::uint16_t kText = 1;
constexpr std::size_t kFixedSize = 52;

constexpr wchar_t kRootKey[] = L"VS_VERSION_INFO";
constexpr wchar_t kStringFileInfo[] = L"StringFileInfo";
constexpr wchar_t kVarFileInfo[] = L"VarFileInfo";
constexpr wchar_t kTranslation[] = L"Translation";

// Indices into the thirteen fixed fields.
enum TFixed { kFileMs = 2, kFileLs = 3, kProductMs = 4, kProductLs = 5 };

struct TNode {
  std::wstring key;
  std::uint16_t type = 0;
  TBytes value;
  std::vector<TNode> children;
};

std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

// Reads the node at `at`; false when it does not fit in [at, end).
bool parseNode(const TBytes& b, std::size_t at, std::size_t end, TNode& node, std::size_t& next, int depth) {
  // The layout used reaches depth 3 (root, block, table, string); the cap bounds recursion on
  // damaged input.
  if (depth > 4 || at + 6 > end) return false;
  const std::size_t length = get16(b.data() + at);
  const std::size_t valueLength = get16(b.data() + at + 2);
  node.type = get16(b.data() + at + 4);
  // A length shorter than the 6-byte head, or one running past the parent, is refused.
  if (length < 6 || at + length > end) return false;
  const std::size_t nodeEnd = at + length;
  std::size_t p = at + 6;
  // The key runs up to its zero unit; a node with no terminator before its end is refused.
  for (; p + 1 < nodeEnd && get16(b.data() + p) != 0; p += 2) node.key += static_cast<wchar_t>(get16(b.data() + p));
  if (p + 1 >= nodeEnd) return false;
  p = align4(p + 2);
  // Text values count UTF-16 units and binary ones count bytes; a value running past the node is
  // cut at the node's end.
  const std::size_t valueBytes = node.type == kText ? 2 * valueLength : valueLength;
  const std::size_t valueEnd = std::min(nodeEnd, p + valueBytes);
  if (p < valueEnd) node.value.assign(b.begin() + p, b.begin() + valueEnd);
  // Children start at the next 4-byte boundary after the value and fill the rest of the node.
  for (p = align4(valueEnd); p + 6 <= nodeEnd;) {
    TNode child;
    std::size_t after = 0;
    if (!parseNode(b, p, nodeEnd, child, after, depth + 1)) return false;
    node.children.push_back(std::move(child));
    p = align4(after);
  }
  next = nodeEnd;
  return true;
}

std::wstring textOf(const TNode& node) {
  // Writers disagree on whether the value length counts bytes or characters,
  // so the text runs to its terminator or the end of the node.
  std::wstring text = utf16LeToWide(node.value.data(), node.value.size() & ~std::size_t{1});
  const auto zero = text.find(L'\0');
  return zero == std::wstring::npos ? text : text.substr(0, zero);
}

TBytes buildNode(const std::wstring& key, std::uint16_t type, const TBytes& value, std::size_t valueLength,
                 const std::vector<TBytes>& children) {
  TBytes out(6, 0);
  const TBytes keyUnits = wideToUtf16Le(key, true);
  out.insert(out.end(), keyUnits.begin(), keyUnits.end());
  padTo(out, 4);
  out.insert(out.end(), value.begin(), value.end());
  for (const TBytes& child : children) {
    padTo(out, 4);
    out.insert(out.end(), child.begin(), child.end());
  }
  // Lengths are written last, once the node is complete. The length covers the head, key, value
  // and children, but no padding after the last part.
  put16(out.data(), static_cast<std::uint32_t>(out.size()));
  put16(out.data() + 2, static_cast<std::uint32_t>(valueLength));
  put16(out.data() + 4, type);
  return out;
}

std::wstring tableKey(std::uint16_t language) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  // The language goes in the high half and code page 1200 in the low half, as 8 lowercase hex
  // digits: language 0x0409 gives 040904b0.
  const std::uint32_t v = std::uint32_t{language} << 16 | kCodePageUnicode;
  std::wstring key;
  for (int shift = 28; shift >= 0; shift -= 4) key += kHex[(v >> shift) & 0xF];
  return key;
}

std::uint32_t versionPart(const std::wstring& text, std::size_t& at) {
  std::uint32_t value = 0;
  // Digits accumulate, capped at 0xFFFF so each part fits its 16 bits; anything up to the next
  // dot, and the dot itself, is then skipped.
  for (; at < text.size() && std::iswdigit(text[at]); ++at) value = std::min<std::uint32_t>(value * 10 + (text[at] - L'0'), 0xFFFF);
  while (at < text.size() && text[at] != L'.') ++at;
  if (at < text.size()) ++at;
  return value;
}

}  // namespace

TVersionInfo TVersionInfo::forProgram() {
  TVersionInfo info;
  info.fixed = {kFixedSignature, kFixedStructVersion, 0, 0, 0, 0, kFlagsMask, 0, kOsNtWindows32, kFileTypeApp, 0, 0, 0};
  return info;
}

void TVersionInfo::setString(const std::wstring& key, const std::wstring& value) {
  for (auto& [k, v] : strings) {
    if (k == key) {
      v = value;
      return;
    }
  }
  strings.emplace_back(key, value);
}

const std::wstring* TVersionInfo::findString(const std::wstring& key) const {
  for (const auto& [k, v] : strings) {
    if (k == key) return &v;
  }
  return nullptr;
}

void TVersionInfo::setVersion(const std::wstring& text) {
  std::size_t at = 0;
  std::uint32_t parts[4];
  for (auto& part : parts) part = versionPart(text, at);
  fixed[kFileMs] = fixed[kProductMs] = parts[0] << 16 | parts[1];
  fixed[kFileLs] = fixed[kProductLs] = parts[2] << 16 | parts[3];
}

std::wstring TVersionInfo::versionText() const {
  // Shows only the file version; the product fields are not read.
  return std::to_wstring(fixed[kFileMs] >> 16) + L"." + std::to_wstring(fixed[kFileMs] & 0xFFFF) + L"." +
         std::to_wstring(fixed[kFileLs] >> 16) + L"." + std::to_wstring(fixed[kFileLs] & 0xFFFF);
}

std::optional<TVersionInfo> parseVersionInfo(const TBytes& bytes) {
  TNode root;
  std::size_t next = 0;
  // The root's value must hold at least the 52 bytes of the fixed fields.
  if (!parseNode(bytes, 0, bytes.size(), root, next, 0) || root.key != kRootKey || root.value.size() < kFixedSize)
    return std::nullopt;
  TVersionInfo info;
  for (std::size_t i = 0; i < info.fixed.size(); ++i) info.fixed[i] = get32(root.value.data() + 4 * i);
  // A wrong signature rejects the whole resource.
  if (info.fixed[0] != kFixedSignature) return std::nullopt;
  for (const TNode& block : root.children) {
    // Only the first table of the first non-empty StringFileInfo block is read; tables for other
    // languages are dropped.
    if (block.key != kStringFileInfo || block.children.empty()) continue;
    for (const TNode& s : block.children.front().children) info.setString(s.key, textOf(s));
    break;
  }
  return info;
}

TBytes buildVersionInfo(const TVersionInfo& info, std::uint16_t language) {
  std::vector<TBytes> strings;
  for (const auto& [key, value] : info.strings) {
    const TBytes units = wideToUtf16Le(value, true);
    // The value length is given in UTF-16 units, which is the byte count divided by 2.
    strings.push_back(buildNode(key, kText, units, units.size() / 2, {}));
  }
  const TBytes table = buildNode(tableKey(language), kText, {}, 0, strings);
  const TBytes stringInfo = buildNode(kStringFileInfo, kText, {}, 0, {table});
  TBytes translation;
  append16(translation, language);
  append16(translation, kCodePageUnicode);
  const TBytes var = buildNode(kTranslation, kBinary, translation, translation.size(), {});
  const TBytes varInfo = buildNode(kVarFileInfo, kText, {}, 0, {var});
  TBytes fixed;
  for (std::uint32_t field : info.fixed) append32(fixed, field);
  // The root holds the 52 fixed bytes, followed by StringFileInfo and then VarFileInfo.
  return buildNode(kRootKey, kBinary, fixed, fixed.size(), {stringInfo, varInfo});
}

}  // namespace ws::pack
