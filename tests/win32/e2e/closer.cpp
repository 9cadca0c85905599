// Stands in for whatever closes the installer from outside (Alt+F4, the
// taskbar, taskkill, a session ending, the power going): waits until the
// installer's log holds a line with the marker, then either posts WM_CLOSE to
// its main window, asks it whether the session may end, recording the answer
// (1: yes, 0: not now) in C:\e2e\queryend.txt, or ends every process of that
// program file name at once, as a kill would.
//   closer.exe <log file> <marker> close|queryend
//   closer.exe <log file> <marker> kill <program file name>
// A marker "size:<bytes>" waits instead until the file has grown past that size.
#include "RecordLine.h"
#include "WholeFile.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <string>

namespace {

constexpr int kMainWindowWidth = 620;

std::uint64_t sizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Whether what the closer waits for has come.
bool arrived(const std::wstring& file, const std::string& marker) {
  if (marker.rfind("size:", 0) == 0) return sizeOf(file) > std::stoull(marker.substr(5));
  return ws::test::readWholeFile(file).find(marker) != std::string::npos;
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

// True when at least one process of that name was ended.
bool killAll(const std::wstring& exeName) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool killed = false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, exeName.c_str()) != 0) continue;
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    killed = TerminateProcess(process, 9) || killed;
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return killed;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 4) return 2;
  const std::wstring log = argv[1], action = argv[3], program = argc > 4 ? argv[4] : L"";
  std::string marker;
  for (const wchar_t* c = argv[2]; *c; ++c) marker += static_cast<char>(*c);
  LocalFree(argv);
  for (int waited = 0; !arrived(log, marker); waited += 5) {
    if (waited > 120000) return 3;
    Sleep(5);
  }
  if (action == L"kill") return killAll(program) ? 0 : 8;
  HWND main = nullptr;
  EnumWindows(findMain, reinterpret_cast<LPARAM>(&main));
  if (!main) return 4;
  if (action == L"close") return PostMessageW(main, WM_CLOSE, 0, 0) ? 0 : 5;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer)) return 6;
  return recordLine(L"C:\\e2e\\queryend.txt", answer ? L"1" : L"0") ? 0 : 7;
}
