// A program the system tests start: it records its command line and current
// directory in "record-<first argument>.txt" beside itself, optionally
// sleeps, and then leaves "record-<first argument>.done".
//   ws_probe.exe <name> [sleep <milliseconds>]
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring ownDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path);
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

void writeUtf8(const std::wstring& path, const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring name = argc > 1 ? argv[1] : L"unnamed";
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::wstring base = ownDir() + L"record-" + name;
  writeUtf8(base + L".txt", std::wstring(GetCommandLineW()) + L"\n" + cwd + L"\n");
  if (argc > 3 && std::wstring(argv[2]) == L"sleep") {
    const DWORD ms = static_cast<DWORD>(_wtoi(argv[3]));
    Sleep(ms < 120000 ? ms : 120000);
  }
  writeUtf8(base + L".done", L"done\n");
  LocalFree(argv);
  return 0;
}
