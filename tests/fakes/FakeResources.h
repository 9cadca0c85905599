/*
 * Stores resource bytes in a map keyed by the upper-cased name and type, so lookups ignore case
 * and adding the same pair again replaces the bytes.
 */
#pragma once
// Resources held in memory, looked up by name and type ignoring case.
#include <map>
#include <vector>

#include "common/EmbeddedResources.h"
#include "common/TextHelpers.h"

namespace ws::fakes {

class FakeResources final : public IResources {
public:
  void add(const std::wstring& name, const std::wstring& type, std::vector<std::uint8_t> data) {
    items_[{upperCase(name), upperCase(type)}] = std::move(data);
  }
  void addText(const std::wstring& name, const std::wstring& type, const std::string& bytes) {
    add(name, type, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  std::optional<std::span<const std::uint8_t>> find(const std::wstring& name, const std::wstring& type) override {
    const auto it = items_.find({upperCase(name), upperCase(type)});
    if (it == items_.end()) return std::nullopt;
    // The span points into the stored vector and stays valid until that entry is replaced.
    return std::span<const std::uint8_t>(it->second);
  }

private:
  std::map<std::pair<std::wstring, std::wstring>, std::vector<std::uint8_t>> items_;
};

}  // namespace ws::fakes
