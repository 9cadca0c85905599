// The test product's main program: records how it was started (command line
// and current directory, one line a run) in C:\e2e\product.txt. It stays
// running while C:\e2e\stay exists (for tests of a running product). Started
// with /after-uninstall (by the product's after-uninstall script) it waits two
// seconds, then records whether its own file is still there. Started with
// /hold <folder> it loads <folder>\plugin.dll, holds <folder>\data\held.txt
// open without letting it be moved, says so in C:\e2e\holding.txt and stays
// as long as it may.
#include "RecordLine.h"

namespace {

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

std::wstring ownPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::wstring commandLine = GetCommandLineW();
  if (commandLine.find(L"/after-uninstall") != std::wstring::npos) {
    Sleep(2000);
    const bool present = exists(ownPath().c_str());
    return recordLine(L"C:\\e2e\\after-uninstall.txt", present ? L"files present" : L"files gone") ? 0 : 1;
  }
  if (const auto hold = commandLine.find(L"/hold "); hold != std::wstring::npos) {
    std::wstring folder = commandLine.substr(hold + 6);
    if (!folder.empty() && folder.front() == L'"') folder = folder.substr(1, folder.find(L'"', 1) - 1);
    const HMODULE plugin = LoadLibraryW((folder + L"\\plugin.dll").c_str());
    const HANDLE held = CreateFileW((folder + L"\\data\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (!recordLine(L"C:\\e2e\\holding.txt", std::wstring(plugin ? L"plugin" : L"no plugin") +
                                                   (held != INVALID_HANDLE_VALUE ? L", held.txt" : L", no held.txt")))
      return 1;
    for (int i = 0; i < 600 && exists(L"C:\\e2e\\stay"); ++i) Sleep(200);
    return 0;
  }
  wchar_t dir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, dir);
  if (!recordLine(L"C:\\e2e\\product.txt", commandLine + L"\t" + dir)) return 1;
  for (int i = 0; i < 600 && exists(L"C:\\e2e\\stay"); ++i) Sleep(200);
  return 0;
}
