/*
 * Edits the in-memory resource list read from the stub: FILE resources by name, the first icon
 * group with its pictures, and the version resource. Each put removes what it replaces, appends
 * the new entries and calls sortResources. This keeps the list in type, name and language order,
 * which the layout in Resources.cpp needs to group entries. New entries get kResourceLanguage;
 * file data keep whatever blob the caller passes.
 */
#include "setup-pack/ProductResources.h"

#include <algorithm>
#include <functional>
#include <set>

#include "common/TextHelpers.h"
#include "setup-pack/VersionInfo.h"

namespace ws::pack {
namespace {

constexpr std::size_t kGroupHeader = 6;
constexpr std::size_t kGroupEntry = 14;
constexpr std::uint16_t kIconKind = 1;

// Both type and name compare ignoring case, so a stored CONFIGFILE is found by any spelling.
bool isFile(const TResource& r, const std::wstring& name) {
  return r.type.isName() && sameTextIgnoringCase(r.type.name, kFileType) && r.name.isName() &&
         sameTextIgnoringCase(r.name.name, name);
}

void removeWhere(std::vector<TResource>& resources, const std::function<bool(const TResource&)>& match) {
  resources.erase(std::remove_if(resources.begin(), resources.end(), match), resources.end());
}

// A group holds a 6-byte header with the picture count at offset 4, then 14-byte entries whose
// picture id is the last 16-bit field. A short group yields only the entries that fit: 20 bytes
// with a count of 2 give one id.
std::vector<std::uint16_t> groupMembers(const TBytes& group) {
  std::vector<std::uint16_t> ids;
  if (group.size() < kGroupHeader) return ids;
  const std::size_t count = get16(group.data() + 4);
  for (std::size_t i = 0; i < count && kGroupHeader + (i + 1) * kGroupEntry <= group.size(); ++i)
    ids.push_back(get16(group.data() + kGroupHeader + i * kGroupEntry + 12));
  return ids;
}

// The lowest ids no remaining icon picture uses, so stamping again gives the same ids.
std::vector<std::uint16_t> freeIconIds(const std::vector<TResource>& resources, std::size_t count) {
  std::set<std::uint16_t> used;
  for (const TResource& r : resources) {
    if (r.type == TResId::ofId(kTypeIcon) && !r.name.isName()) used.insert(r.name.id);
  }
  std::vector<std::uint16_t> ids;
  // Stops once the 16-bit id wraps to zero, so fewer ids than asked can come back; with 1, 2 and 5
  // in use and three wanted, it gives 3, 4 and 6.
  for (std::uint16_t id = 1; ids.size() < count && id != 0; ++id) {
    if (!used.count(id)) ids.push_back(id);
  }
  return ids;
}

TResource resource(TResId type, TResId name, TBytes bytes) {
  TResource r;
  r.type = std::move(type);
  r.name = std::move(name);
  r.language = kResourceLanguage;
  r.data = TBlob::ofBytes(std::move(bytes));
  return r;
}

}  // namespace

const TResource* findFileResource(const std::vector<TResource>& resources, const std::wstring& name) {
  const auto at = std::find_if(resources.begin(), resources.end(), [&](const TResource& r) { return isFile(r, name); });
  // The pointer points into the vector and goes stale when the list is changed.
  return at == resources.end() ? nullptr : &*at;
}

void removeFileResource(std::vector<TResource>& resources, const std::wstring& name) {
  removeWhere(resources, [&](const TResource& r) { return isFile(r, name); });
}

void putFileResource(std::vector<TResource>& resources, const std::wstring& name, TBlob data) {
  removeFileResource(resources, name);
  // The name is stored upper-cased, though the lookups ignore case anyway.
  TResource r = resource(TResId::ofName(kFileType), TResId::ofName(upperCase(name)), {});
  r.data = std::move(data);
  resources.push_back(std::move(r));
  sortResources(resources);
}

void putIcon(std::vector<TResource>& resources, const std::vector<TIconImage>& images) {
  // Sorting first makes find_if pick the first group in key order, where named groups come before
  // numbered ones.
  sortResources(resources);
  TResId groupName = TResId::ofId(1);
  const auto group = std::find_if(resources.begin(), resources.end(),
                                  [](const TResource& r) { return r.type == TResId::ofId(kTypeGroupIcon); });
  if (group != resources.end()) {
    groupName = group->name;
    const auto members = groupMembers(group->data.load());
    // Only the pictures listed in this group and the group itself go; other groups and their
    // pictures stay.
    removeWhere(resources, [&](const TResource& r) {
      const bool member = r.type == TResId::ofId(kTypeIcon) && !r.name.isName() &&
                          std::find(members.begin(), members.end(), r.name.id) != members.end();
      return member || (r.type == TResId::ofId(kTypeGroupIcon) && r.name == groupName);
    });
  }
  const auto ids = freeIconIds(resources, images.size());
  TBytes directory;
  append16(directory, 0);
  append16(directory, kIconKind);
  // Pictures left without a free id are dropped, so the count and the entries follow ids, not
  // images.
  append16(directory, static_cast<std::uint32_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Each entry is the picture's own directory entry followed by its new id, the layout
    // groupMembers reads back.
    directory.insert(directory.end(), images[i].entry.begin(), images[i].entry.end());
    append16(directory, ids[i]);
    resources.push_back(resource(TResId::ofId(kTypeIcon), TResId::ofId(ids[i]), images[i].data));
  }
  resources.push_back(resource(TResId::ofId(kTypeGroupIcon), groupName, std::move(directory)));
  sortResources(resources);
}

void putVersionInfo(std::vector<TResource>& resources, const TProductTexts& texts) {
  sortResources(resources);
  TVersionInfo info = TVersionInfo::forProgram();
  TResId name = TResId::ofId(1);
  const auto old = std::find_if(resources.begin(), resources.end(),
                                [](const TResource& r) { return r.type == TResId::ofId(kTypeVersion); });
  if (old != resources.end()) {
    name = old->name;
    // When the old version data cannot be parsed, the default for a program is used, without the
    // stub's other texts.
    if (auto parsed = parseVersionInfo(old->data.load())) info = std::move(*parsed);
  }
  // Every version resource goes, whatever its name or language, so exactly one is left.
  removeWhere(resources, [](const TResource& r) { return r.type == TResId::ofId(kTypeVersion); });
  // The one version text fills the fixed version as well as the FileVersion and ProductVersion
  // strings.
  info.setVersion(texts.version);
  info.setString(L"FileDescription", texts.description);
  info.setString(L"FileVersion", texts.version);
  info.setString(L"ProductName", texts.productName);
  info.setString(L"ProductVersion", texts.version);
  info.setString(L"Comments", texts.comments);
  resources.push_back(resource(TResId::ofId(kTypeVersion), name, buildVersionInfo(info, kResourceLanguage)));
  sortResources(resources);
}

}  // namespace ws::pack
