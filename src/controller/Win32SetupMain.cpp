// Program entry of setup.exe / unin.exe.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "common/Win32Adapters.h"
#include "controller/BuildData.h"
#include "controller/Startup.h"
#include "system/Win32System.h"

namespace {

std::vector<std::wstring> commandLineArguments() {
  std::vector<std::wstring> args;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

// Start-up facts for whoever started us from a console (the demo, the tests).
void report(const ws::TStartup& s) {
  std::wstring line = L"mode=" + std::wstring(s.installMode ? L"install" : L"uninstall");
  if (s.config) {
    line += L" softid=" + s.config->SoftId + L" source=" + s.config->FromSource + L" kid=" + s.config->FromKeywordID;
    line += L" productkey=HKCU\\" + ws::productKeyPath(s.config->SoftId);
  }
  line += L" silent=" + std::to_wstring(s.options.silent) + L" autoinstall=" + std::to_wstring(s.autoInstall);
  if (!s.installDir.empty()) line += L" installdir=" + s.installDir;
  if (!s.nameFromExe.empty()) line += L" name=" + s.nameFromExe;
  const std::string utf8 = ws::wideToUtf8(line) + "\n";
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE) WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void showError(const std::wstring& text, bool silent) {
  if (!silent) MessageBoxW(nullptr, text.c_str(), L"Install", MB_OK | MB_ICONERROR);
  const std::string utf8 = "error: " + ws::wideToUtf8(text) + "\n";
  DWORD written = 0;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  ws::TComApartment com;  // shell links and the firewall need COM on the main thread
  ws::TWin32Registry registry;
  ws::TWin32Resources resources;
  ws::TWin32SystemFolders folders;
  ws::TWin32FileSystem files;
  ws::TPlatformServices platform{registry, resources, folders, files};
  const ws::TBuildData build{ws::builddata::kAutoInstallTokenHex,
                             {ws::builddata::kDisplayNameId1Hex, ws::builddata::kDisplayNameId2Hex,
                              ws::builddata::kDisplayNameId3Hex},
                             {ws::builddata::kDisplayNameKeyword1Hex, ws::builddata::kDisplayNameKeyword2Hex}};
  const auto args = commandLineArguments();
  const bool silent = ws::parseCommandLine(args, L"").silent;
  try {
    const ws::TStartup s = ws::runStartup(args, platform, build);
    if (s.configMissing) {
      showError(ws::kMsgConfigDataEmpty, silent);
      return 0;
    }
    report(s);
  } catch (const ws::EAppError& e) {
    showError(e.message(), silent);
    return 1;
  }
  return 0;
}
