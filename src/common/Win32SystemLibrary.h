#pragma once
// Windows only: a library of the system folder, loaded by this program at run
// time. The program starts from folders that anybody can write (Downloads), so
// a library is never looked up by bare name: only the system folder counts.
#include <windows.h>

#include <string>

namespace ws {

class TSystemLibrary {
public:
  // name is a bare file name such as L"dwmapi.dll".
  explicit TSystemLibrary(const wchar_t* name) : module_(load(name)) {}
  ~TSystemLibrary() {
    if (module_) FreeLibrary(module_);
  }
  TSystemLibrary(const TSystemLibrary&) = delete;
  TSystemLibrary& operator=(const TSystemLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }
  HMODULE get() const { return module_; }
  // The function of that name, as Fn; null when the library or the function is missing.
  template <class Fn>
  Fn find(const char* function) const {
    return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, function))) : nullptr;
  }

private:
  static HMODULE load(const wchar_t* name) {
    // LOAD_LIBRARY_SEARCH_SYSTEM32 needs Windows 8, or Windows 7 and Vista with
    // KB2533623; without it the call fails with ERROR_INVALID_PARAMETER, and the
    // full path in the system folder is used instead.
    if (HMODULE m = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return m;
    if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(dir, n) + L"\\" + name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }

  HMODULE module_;
};

// Takes the program's own folder (and the current one) out of the places
// libraries are looked for, for every later load in the process, the system's
// own included: only the system folder is searched. Windows 8 and later have
// SetDefaultDllDirectories, Vista and 7 with KB2533623; without it at least
// the current directory leaves the search.
inline void restrictLibrarySearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto setDefault = kernel ? reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void*>(
                                       GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                 : nullptr;
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryW(L"");
}

}  // namespace ws
