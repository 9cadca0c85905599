#pragma once
#include "system/PathResolver.h"

namespace ws {

// GetFullPathNameW, GetLongPathNameW and GetFinalPathNameByHandleW; the last
// is looked up when called, since Windows XP lacks it.
class TWin32PathResolver final : public IPathResolver {
public:
  std::wstring fullPath(const std::wstring& path) override;
  std::wstring longPath(const std::wstring& path) override;
  std::wstring finalPath(const std::wstring& path) override;
};

}  // namespace ws
