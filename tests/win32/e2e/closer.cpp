// Stands in for whatever closes the installer from outside (Alt+F4, the
// taskbar, taskkill, a session ending): waits until the installer's log holds
// a line with the marker, then either posts WM_CLOSE to its main window or
// asks it whether the session may end, recording the answer (1: yes, 0: not
// now) in C:\e2e\queryend.txt.
//   closer.exe <log file> <marker> close|queryend
#include "RecordLine.h"

#include <shellapi.h>

#include <string>

namespace {

constexpr int kMainWindowWidth = 620;

std::string readShared(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(f, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(f);
  return text;
}

BOOL CALLBACK findMain(HWND hwnd, LPARAM found) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  RECT r{};
  GetWindowRect(hwnd, &r);
  const std::wstring name = cls;
  if ((name == L"WsSkinForm" || name == L"WsSkinFormShadow") && r.right - r.left == kMainWindowWidth) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 4) return 2;
  const std::wstring log = argv[1], action = argv[3];
  std::string marker;
  for (const wchar_t* c = argv[2]; *c; ++c) marker += static_cast<char>(*c);
  LocalFree(argv);
  for (int waited = 0; readShared(log).find(marker) == std::string::npos; waited += 5) {
    if (waited > 120000) return 3;
    Sleep(5);
  }
  HWND main = nullptr;
  EnumWindows(findMain, reinterpret_cast<LPARAM>(&main));
  if (!main) return 4;
  if (action == L"close") return PostMessageW(main, WM_CLOSE, 0, 0) ? 0 : 5;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer)) return 6;
  return recordLine(L"C:\\e2e\\queryend.txt", answer ? L"1" : L"0") ? 0 : 7;
}
