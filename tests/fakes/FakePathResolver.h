#pragma once
// Full, long and final spellings of paths on a disk a test describes: the
// folders that exist, their 8.3 short names and the links among them. Names
// compare without regard to letter case.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "system/PathResolver.h"

namespace ws::fakes {

class FakePathResolver final : public IPathResolver {
public:
  std::wstring fullPath(const std::wstring& path) override;
  std::wstring longPath(const std::wstring& path) override;
  std::wstring finalPath(const std::wstring& path) override;

  // The folder and every folder above it exist; shortName is the 8.3 name of its last part.
  void addFolder(const std::wstring& longPath, const std::wstring& shortName = {});
  // An existing folder at path that leads to target.
  void addLink(const std::wstring& path, const std::wstring& target);

  std::wstring currentDirectory = L"C:\\work";
  std::set<std::wstring> unresolvable;  // paths, as given, that fullPath fails on

private:
  struct Folder {
    std::wstring path;       // long, as added
    std::wstring shortName;  // upper-case
  };
  // The path with each part looked up in turn; none when a part does not exist.
  std::optional<std::wstring> walk(const std::wstring& path, bool followLinks) const;
  std::map<std::wstring, Folder> folders_;      // upper-case long path → folder
  std::map<std::wstring, std::wstring> links_;  // upper-case long path → target
};

}  // namespace ws::fakes
