#pragma once
// The install directory a run may use: a full path on a drive or a share,
// below its root, and short enough for what the installation puts into it.
#include <cstddef>
#include <string>

#include "config/ConfigFile.h"

namespace ws {

namespace pathtext {
inline constexpr wchar_t kEmpty[] = L"\u8BF7\u586B\u5199\u5B89\u88C5\u8DEF\u5F84";  // 请填写安装路径
// 安装路径须为完整路径，如 D:\软件
inline constexpr wchar_t kRelative[] =
    L"\u5B89\u88C5\u8DEF\u5F84\u987B\u4E3A\u5B8C\u6574\u8DEF\u5F84\uFF0C\u5982 D:\\" L"\u8F6F\u4EF6";
// 不能直接安装到磁盘根目录，请选择其中的文件夹
inline constexpr wchar_t kBareDrive[] =
    L"\u4E0D\u80FD\u76F4\u63A5\u5B89\u88C5\u5230\u78C1\u76D8\u6839\u76EE\u5F55\uFF0C"
    L"\u8BF7\u9009\u62E9\u5176\u4E2D\u7684\u6587\u4EF6\u5939";
// 安装路径过长，请选择较短的路径
inline constexpr wchar_t kTooLong[] =
    L"\u5B89\u88C5\u8DEF\u5F84\u8FC7\u957F\uFF0C\u8BF7\u9009\u62E9\u8F83\u77ED\u7684\u8DEF\u5F84";
}  // namespace pathtext

// MAX_PATH without its terminating zero: the longest path of a file the
// installation writes, a link points to or the registry names.
inline constexpr std::size_t kMaxPathChars = 259;
// A directory leaves room for a file name of 8.3 characters below it.
inline constexpr std::size_t kMaxDirectoryChars = kMaxPathChars - 12;

enum class TInstallPathProblem { None, Empty, Relative, BareDrive, TooLong };

TInstallPathProblem checkInstallPath(const std::wstring& dir, const TConfigFile& config);
// Why the path is refused, for the path row and the log; empty for None.
std::wstring installPathProblemText(TInstallPathProblem problem);
// The root whose free space the path has: "C:" on a drive, "\\server\share\"
// on a share; empty for anything else.
std::wstring freeSpaceRoot(const std::wstring& path);

}  // namespace ws
