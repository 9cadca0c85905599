#pragma once
// The version resource (VS_VERSIONINFO): fixed version numbers and one table
// of texts, which Explorer's properties and the download prompts show.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup-pack/Bytes.h"

namespace ws::pack {

struct TVersionInfo {
  // VS_FIXEDFILEINFO as its thirteen 32-bit fields.
  std::array<std::uint32_t, 13> fixed{};
  std::vector<std::pair<std::wstring, std::wstring>> strings;

  static TVersionInfo forProgram();  // an empty one describing a Windows program
  void setString(const std::wstring& key, const std::wstring& value);
  const std::wstring* findString(const std::wstring& key) const;
  // File and product version from a text such as "2.0.1.4".
  void setVersion(const std::wstring& text);
  std::wstring versionText() const;
};

// Empty when the bytes are not a version resource this reader understands.
std::optional<TVersionInfo> parseVersionInfo(const TBytes& bytes);
// The texts go into one table for `language` in UTF-16, and the translation
// list names that pair.
TBytes buildVersionInfo(const TVersionInfo& info, std::uint16_t language);

}  // namespace ws::pack
