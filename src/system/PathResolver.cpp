#include "system/PathResolver.h"

#include <algorithm>

namespace ws {

TPathNames splitFullPath(const std::wstring& path) {
  std::vector<std::wstring> names;
  for (std::size_t from = 0, at; from <= path.size(); from = at + 1) {
    at = std::min(path.find(L'\\', from), path.size());
    if (at > from) names.push_back(path.substr(from, at - from));
  }
  const bool unc = path.rfind(L"\\\\", 0) == 0;
  const auto rootEnd = names.begin() + std::min<std::ptrdiff_t>(unc ? 2 : 1, std::ssize(names));
  TPathNames parts{unc ? L"\\" : L"", {rootEnd, names.end()}};
  for (auto name = names.begin(); name != rootEnd; ++name) parts.root += (unc ? L"\\" : L"") + *name;
  return parts;
}

}  // namespace ws
