// readerprobe: what a screen reader finds in the installer's windows. For
// every visible window of the skinned forms it prints
//   window <width>x<height> <caption>
// and then a line per element of its client area, read through the
// accessibility interface from this other process:
//   <role>\t<name>\t<states>
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ReadAccessible.h"

namespace {

const char* roleName(long role) {
  switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON: return "button";
    case ROLE_SYSTEM_LINK: return "link";
    case ROLE_SYSTEM_STATICTEXT: return "text";
    case ROLE_SYSTEM_PROGRESSBAR: return "progressbar";
    case ROLE_SYSTEM_TEXT: return "edit";
    default: return "other";
  }
}

std::string states(long s) {
  std::string out;
  if (s & STATE_SYSTEM_FOCUSED) out += " focused";
  if (s & STATE_SYSTEM_DEFAULT) out += " default";
  if (s & STATE_SYSTEM_UNAVAILABLE) out += " unavailable";
  return out;
}

std::string utf8(const wchar_t* text) {
  if (!text) return "";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (IsWindowVisible(hwnd) && std::wstring(cls).rfind(L"WsSkinForm", 0) == 0)
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

}  // namespace

int wmain() {
  CoInitialize(nullptr);
  std::vector<HWND> windows;
  EnumWindows(&collect, reinterpret_cast<LPARAM>(&windows));
  for (HWND hwnd : windows) {
    RECT r{};
    GetClientRect(hwnd, &r);
    wchar_t caption[256] = {};
    GetWindowTextW(hwnd, caption, 256);
    std::printf("window %ldx%ld %s\n", r.right, r.bottom, utf8(caption).c_str());
    for (const ws::test::TReadElement& e : ws::test::readAccessibleChildren(hwnd))
      std::printf("%s\t%s\t%s\n", roleName(e.role), utf8(e.name.c_str()).c_str(), states(e.state).c_str());
  }
  std::fflush(stdout);
  CoUninitialize();
  return 0;
}
