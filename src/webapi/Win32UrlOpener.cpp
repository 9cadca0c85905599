#include <windows.h>
#include <shellapi.h>

#include "webapi/Win32WebApi.h"

namespace ws {

void TWin32UrlOpener::openUrlMaximized(const std::wstring& url) {
  ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

}  // namespace ws
