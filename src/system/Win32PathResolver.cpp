#include "system/Win32PathResolver.h"

#include <windows.h>

#include "common/Win32Handle.h"

namespace ws {
namespace {

using TGetFinalPathNameByHandleW = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// Calls a "fill this buffer" function of the platform, which answers with the
// length it wrote, or with the size it needs when the buffer is too small; 0 on failure.
template <class Fill>
std::wstring filledBuffer(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n > buffer.size() ? n : buffer.size() * 2);
  }
}

TGetFinalPathNameByHandleW getFinalPathNameByHandle() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<TGetFinalPathNameByHandleW>(
                      reinterpret_cast<void*>(GetProcAddress(kernel, "GetFinalPathNameByHandleW")))
                : nullptr;
}

}  // namespace

std::wstring TWin32PathResolver::fullPath(const std::wstring& path) {
  if (path.empty()) return {};
  return filledBuffer([&path](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

std::wstring TWin32PathResolver::longPath(const std::wstring& path) {
  const std::wstring longForm = filledBuffer([&path](wchar_t* buffer, DWORD size) {
    return GetLongPathNameW(path.c_str(), buffer, size);
  });
  return longForm.empty() ? path : longForm;
}

std::wstring TWin32PathResolver::finalPath(const std::wstring& path) {
  const auto getFinalPath = getFinalPathNameByHandle();
  if (!getFinalPath) return path;
  // No access asked for: opening must not fail on folders the user may not read.
  const TWin32Handle folder(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) return path;
  const std::wstring finalForm = filledBuffer([&](wchar_t* buffer, DWORD size) {
    return getFinalPath(folder.get(), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  return finalForm.empty() ? path : finalForm;
}

}  // namespace ws
