#pragma once
// How the platform spells a path in full: the three answers the folder guard
// needs to see two spellings of one folder as the same folder.
#include <string>
#include <vector>

namespace ws {

// A full path ("C:\...", "\\server\share\...") as its root ("C:",
// "\\server\share") and the names below it; doubled separators add no names.
struct TPathNames {
  std::wstring root;
  std::vector<std::wstring> names;
  bool operator==(const TPathNames&) const = default;
};
TPathNames splitFullPath(const std::wstring& path);

class IPathResolver {
public:
  virtual ~IPathResolver() = default;
  // GetFullPathNameW: absolute, "/" turned into "\", doubled separators,
  // "." and ".." parts and the last name's trailing dots and blanks gone;
  // relative paths against the current directory. Empty on failure.
  virtual std::wstring fullPath(const std::wstring& path) = 0;
  // GetLongPathNameW: an existing path with its 8.3 short names expanded;
  // the path unchanged when it does not exist or cannot be expanded.
  virtual std::wstring longPath(const std::wstring& path) = 0;
  // GetFinalPathNameByHandleW: where an existing path really leads, with
  // junctions, symbolic links and substituted drives followed (it may come
  // back with a "\\?\" prefix); the path unchanged when it cannot be opened.
  virtual std::wstring finalPath(const std::wstring& path) = 0;
};

}  // namespace ws
