/*
 * Judges a typed install directory and finds the root whose free space it uses. rootLength
 * recognises a drive root or a share root and returns 0 for everything else. checkInstallPath
 * rejects blank, rootless, root-only and over-long paths in that order, and freeSpaceRoot reuses
 * the same root length to name the drive or share.
 */
#include "controller/InstallPath.h"

#include <algorithm>

#include "common/TextHelpers.h"
#include "controller/InstallRecord.h"
#include "controller/InstallSteps.h"
#include "system/RegistryRecords.h"

namespace ws {
namespace {


bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The length of the path's root ("C:\", "\\server\share\"), or 0 when the
// path is not a full one (relative, rooted without a drive, a device path).
std::size_t rootLength(const std::wstring& path) {
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == L':' && isPathSeparator(path[2])) return 3;
  if (path.size() < 2 || !isPathSeparator(path[0]) || !isPathSeparator(path[1])) return 0;
  // For \\srv\share\app the server ends at index 5 and the share at 11, giving 12; with no
  // separator after the share name the result is capped at the path's length.
  const std::size_t serverEnd = std::find_if(path.begin() + 2, path.end(), isPathSeparator) - path.begin();
  const std::wstring server = path.substr(2, serverEnd - 2);
  // "\\?\" and "\\.\" lead to devices and raw names, not to a share.
  if (server.empty() || server == L"?" || server == L"." || serverEnd == path.size()) return 0;
  const std::size_t shareEnd = std::find_if(path.begin() + serverEnd + 1, path.end(), isPathSeparator) - path.begin();
  // An empty share name, as in \\srv\\app, is not a root.
  if (shareEnd == serverEnd + 1) return 0;
  return std::min(shareEnd + 1, path.size());
}

}  // namespace

TInstallPathProblem checkInstallPath(const std::wstring& dir, const TConfigFile& config) {
  if (dir.find_first_not_of(L" \t") == std::wstring::npos) return TInstallPathProblem::Empty;
  // "D:" alone has no separator, so rootLength would call it relative; it is reported as a bare
  // drive instead.
  if (dir.size() == 2 && isDriveLetter(dir[0]) && dir[1] == L':') return TInstallPathProblem::BareDrive;
  const std::size_t root = rootLength(dir);
  if (root == 0) return TInstallPathProblem::Relative;
  if (std::all_of(dir.begin() + static_cast<std::ptrdiff_t>(root), dir.end(), isPathSeparator))
    return TInstallPathProblem::BareDrive;
  // The longest name the installation puts below dir is either the main program's configured path
  // or a fixed file name plus its separator. A 240-character dir with a 25-character main program
  // path gives 265 > 259, so the result is TooLong.
  std::size_t longestName = (config.MainProgPath + config.MainProg).size();
  for (const wchar_t* name : {kUninstallerFileName, kConfigDatName, kInstallRecordName})
    longestName = std::max(longestName, std::wstring(name).size() + 1);
  if (dir.size() > kMaxDirectoryChars || dir.size() + longestName > kMaxPathChars) return TInstallPathProblem::TooLong;
  return TInstallPathProblem::None;
}

std::wstring installPathProblemText(TInstallPathProblem problem) {
  switch (problem) {
    case TInstallPathProblem::Empty: return pathtext::kEmpty;
    case TInstallPathProblem::Relative: return pathtext::kRelative;
    case TInstallPathProblem::BareDrive: return pathtext::kBareDrive;
    case TInstallPathProblem::TooLong: return pathtext::kTooLong;
    case TInstallPathProblem::None: break;
  }
  return {};
}

std::wstring freeSpaceRoot(const std::wstring& path) {
  const std::size_t root = rootLength(path);
  // A drive gives its two characters without the backslash, "C:". A share has any forward slashes
  // turned into backslashes and gets a closing backslash added.
  if (root == 3) return path.substr(0, 2);
  if (root == 0) return {};
  std::wstring share = path.substr(0, root);
  std::replace(share.begin(), share.end(), L'/', L'\\');
  if (share.back() != L'\\') share += L'\\';
  return share;
}

}  // namespace ws
