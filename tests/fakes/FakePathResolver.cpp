/*
 * Works out path spellings against an in-memory folder tree. fullPath only rewrites text: slashes
 * become backslashes, the path is anchored to currentDirectory, "." and ".." are folded and
 * trailing dots and spaces are trimmed. longPath and finalPath instead walk the tree built by
 * addFolder and addLink, matching each part by its long or 8.3 name; finalPath also follows links
 * and adds the device prefix. Paths the walk cannot find come back unchanged from both.
 */
#include "fakes/FakePathResolver.h"

#include <algorithm>
#include <cwctype>

#include "common/TextHelpers.h"

namespace ws::fakes {
namespace {

constexpr wchar_t kDevicePrefix[] = L"\\\\?\\";
constexpr wchar_t kUncDevicePrefix[] = L"\\\\?\\UNC\\";

bool isUnc(const std::wstring& path) { return path.rfind(L"\\\\", 0) == 0; }

bool hasDrive(const std::wstring& path) { return path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':'; }

bool isFullyQualified(const std::wstring& path) {
  // A UNC path, or a drive letter followed by a backslash; "C:x" and "\x" still depend on the
  // current drive or folder.
  return isUnc(path) || (hasDrive(path) && path.size() > 2 && path[2] == L'\\');
}

std::wstring join(const std::wstring& folder, const std::wstring& name) {
  return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

std::wstring rootPath(const std::wstring& root) { return isUnc(root) ? root : root + L"\\"; }

bool isRoot(const std::wstring& path) { return splitFullPath(path).names.empty(); }

std::wstring withBackslashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Anchors a relative path the way the platform does: "D:x" on drive D, "\x" on the current drive.
std::wstring anchored(const std::wstring& path, const std::wstring& currentDirectory) {
  // With currentDirectory C:\work, "C:x" gives C:\work\x, "D:x" gives D:\x, "\x" gives C:\x and
  // "x" gives C:\work\x.
  if (isFullyQualified(path)) return path;
  if (hasDrive(path)) {
    const bool sameDrive = std::towupper(path[0]) == std::towupper(currentDirectory[0]);
    return (sameDrive ? currentDirectory : path.substr(0, 2)) + L"\\" + path.substr(2);
  }
  if (!path.empty() && path[0] == L'\\') return currentDirectory.substr(0, 2) + path;
  return currentDirectory + L"\\" + path;
}

}  // namespace

std::wstring FakePathResolver::fullPath(const std::wstring& given) {
  // Listed paths are matched as given, before any rewriting, and yield an empty string.
  if (unresolvable.count(given)) return {};
  const std::wstring path = withBackslashes(given);
  if (path.rfind(kDevicePrefix, 0) == 0) return path;  // taken as it is
  const std::wstring anchoredPath = anchored(path, currentDirectory);
  const auto [root, parts] = splitFullPath(anchoredPath);
  std::vector<std::wstring> names;
  for (std::wstring name : parts) {
    if (name == L".") continue;
    if (name == L"..") {
      // ".." above the root is dropped, so C:\..\a becomes C:\a.
      if (!names.empty()) names.pop_back();
      continue;
    }
    // One trailing dot goes from each part, so "a." becomes "a"; an ending of two dots, as in
    // "a..", keeps both.
    if (name.size() > 1 && name.back() == L'.' && name[name.size() - 2] != L'.') name.pop_back();
    names.push_back(name);
  }
  // Only the last part, and only when no separator follows it, loses all its trailing dots and
  // spaces; a part left empty is dropped.
  const bool endsWithSeparator = anchoredPath.back() == L'\\';
  if (!endsWithSeparator && !names.empty()) {
    auto& last = names.back();
    while (!last.empty() && (last.back() == L'.' || last.back() == L' ')) last.pop_back();
    if (last.empty()) names.pop_back();
  }
  std::wstring full = rootPath(root);
  for (const auto& name : names) full = join(full, name);
  if (endsWithSeparator && !names.empty()) full += L'\\';
  return full;
}

std::optional<std::wstring> FakePathResolver::walk(const std::wstring& path, bool followLinks) const {
  const std::wstring plain = withBackslashes(path);
  if (!isFullyQualified(plain)) return std::nullopt;
  const auto [root, names] = splitFullPath(plain);
  std::wstring current = rootPath(root);
  for (const auto& name : names) {
    // The long name is tried first. Failing that, a folder directly under current whose short name
    // matches is used, so C:\PROGRA~1 finds C:\Program Files if it was added with short name
    // PROGRA~1.
    auto it = folders_.find(upperCase(join(current, name)));
    if (it == folders_.end()) {
      const std::wstring parent = upperCase(stripTrailingBackslash(current));
      it = std::find_if(folders_.begin(), folders_.end(), [&](const auto& entry) {
        return entry.second.shortName == upperCase(name) && entry.first.substr(0, entry.first.rfind(L'\\')) == parent;
      });
    }
    if (it == folders_.end()) return std::nullopt;
    current = it->second.path;
    // With followLinks the walk goes on from the target as it was given to addLink, so later parts
    // are looked up under the target.
    if (const auto link = links_.find(it->first); followLinks && link != links_.end()) current = link->second;
  }
  return current;
}

std::wstring FakePathResolver::longPath(const std::wstring& path) {
  if (path.empty()) return path;
  const auto found = walk(path, false);
  if (!found) return path;
  const bool keepSeparator = path.back() == L'\\' && found->back() != L'\\';
  return keepSeparator ? *found + L'\\' : *found;
}

std::wstring FakePathResolver::finalPath(const std::wstring& path) {
  const auto found = walk(path, true);
  if (!found) return path;
  // \\srv\share\x becomes \\?\UNC\srv\share\x and C:\x becomes \\?\C:\x.
  return isUnc(*found) ? kUncDevicePrefix + found->substr(2) : kDevicePrefix + *found;
}

void FakePathResolver::addFolder(const std::wstring& longPath, const std::wstring& shortName) {
  const std::wstring path = stripTrailingBackslash(longPath);
  // Recursion stops at a root or at a path that is not fully qualified. Parents are added without
  // a short name, and an existing short name is kept when none is given.
  if (!isFullyQualified(path + L"\\") || isRoot(path)) return;
  Folder& folder = folders_[upperCase(path)];
  folder.path = path;
  if (!shortName.empty()) folder.shortName = upperCase(shortName);
  addFolder(path.substr(0, path.rfind(L'\\')));
}

void FakePathResolver::addLink(const std::wstring& path, const std::wstring& target) {
  addFolder(path);
  addFolder(target);
  // Both ends become folders; the target is stored as written, keyed by the upper-case path
  // without its trailing backslash.
  links_[upperCase(stripTrailingBackslash(path))] = target;
}

}  // namespace ws::fakes
