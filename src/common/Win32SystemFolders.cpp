/*
 * Wraps two system calls behind TWin32SystemFolders: a special folder looked up by CSIDL, and the
 * full path of the running program's own file.
 */
#include <windows.h>
#include <shlobj.h>

#include "common/Win32Adapters.h"

namespace ws {

std::wstring TWin32SystemFolders::specialFolder(int csidl) {
  wchar_t buffer[MAX_PATH + 1] = {};
  // Any failure yields an empty string rather than an error.
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return buffer;
}

std::wstring TWin32SystemFolders::moduleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was cut short, so the buffer doubles (260,
    // 520, ...) and the call repeats.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace ws
