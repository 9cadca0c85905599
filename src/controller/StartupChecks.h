#pragma once
// The checks start-up makes before the installer window is offered: the
// Windows version, an installation that is already there, the pre-install
// report and a main program that is still running.
#include <string>

#include "config/ConfigFile.h"
#include "controller/InstallLog.h"
#include "controller/InstallerPlatform.h"
#include "ui/Form.h"
#include "webapi/RegistrationAPI.h"

namespace ws {

// "当前版本只支持Win7及以上的版本, XP系统无法兼容!"
inline constexpr wchar_t kMsgWindowsTooOld[] =
    L"\u5F53\u524D\u7248\u672C\u53EA\u652F\u6301Win7\u53CA\u4EE5\u4E0A\u7684\u7248\u672C, "
    L"XP\u7CFB\u7EDF\u65E0\u6CD5\u517C\u5BB9!";
// "检测到计算机中已存在此软件，是否为您更新到最新版本？"
inline constexpr wchar_t kMsgAlreadyInstalled[] =
    L"\u68C0\u6D4B\u5230\u8BA1\u7B97\u673A\u4E2D\u5DF2\u5B58\u5728\u6B64\u8F6F\u4EF6\uFF0C"
    L"\u662F\u5426\u4E3A\u60A8\u66F4\u65B0\u5230\u6700\u65B0\u7248\u672C\uFF1F";

// False when the configuration refuses this Windows: major version 5 or
// lower without XPSupported (every version above 5 passes).
bool windowsVersionAccepted(IProcesses& processes, const TConfigFile& config);

enum class TExistingInstallation { None, Reinstall, OpenInstalled };

// Looks for the product's uninstall entry. When one is there and the run is
// not silent, TFrmCheckIfInstall asks; "打开软件" starts the installed main
// program. A silent run reinstalls without asking.
TExistingInstallation checkExistingInstallation(TInstallerPlatform& platform, ui::TUiContext& ui,
                                                const TConfigFile& config, bool silent, TInstallLog& log);

// Every running process of the main program is ended, so that neither the
// installer nor the uninstaller works on a running product.
void stopRunningMainProgram(IProcesses& processes, const TConfigFile& config, TInstallLog& log);

}  // namespace ws
