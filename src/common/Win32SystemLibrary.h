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

  // Loads the library from the system folder for the rest of the process;
  // null when it cannot be had.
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

private:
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

// Libraries the system's own libraries load by bare name when they first need
// them (themes for the first window, crypt32 for the first request over TLS,
// and the like), taken from the system folder now and kept: a later load by
// name finds them loaded. Where the search cannot be narrowed (Windows 7
// without KB2533623) that later load would look beside the program first.
inline void preloadSystemLibraries() {
  for (const wchar_t* name : {L"uxtheme.dll", L"dwmapi.dll", L"userenv.dll", L"profapi.dll", L"version.dll",
                              L"cryptbase.dll", L"crypt32.dll", L"wtsapi32.dll", L"propsys.dll"})
    TSystemLibrary::load(name);
}

}  // namespace ws
