// Program entry of setup.exe / unin.exe: the real adapters, the main window
// and the message loop. The exit code is the one the window decided.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/AppError.h"
#include "common/Win32Adapters.h"
#include "common/Win32SystemLibrary.h"
#include "controller/BuildData.h"
#include "controller/InstallerTexts.h"
#include "controller/UntMain.h"
#include "controller/Win32ControllerPlatform.h"
#include "package/Win32PackageAdapters.h"
#include "system/Win32GuidGenerator.h"
#include "system/Win32PathResolver.h"
#include "system/Win32System.h"
#include "ui/Win32WindowSystem.h"
#include "webapi/Win32WebApi.h"

// The default handler of an uncaught exception prints the exception's demangled
// type to a console this program does not have; the demangler it brings weighs
// 46 KB. Ending at once is what the user sees either way.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// setup.exe starts from Downloads, where a web page can leave a DLL of any
// name. The program imports only libraries Windows always takes from its
// system folder (a build step checks the import table); everything loaded
// later, by this program or by the system's own libraries, comes from the
// system folder only. The loader calls a program's TLS callbacks before its
// C runtime starts and before any constructor runs, so the search is narrowed
// there, ahead of everything the program itself does.
extern "C" void NTAPI wsNarrowLibrarySearch(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) ws::restrictLibrarySearch();
}
extern "C" {
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK wsNarrowLibrarySearchCallback = wsNarrowLibrarySearch;
}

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

ws::TBuildData buildData() {
  namespace b = ws::builddata;
  return {b::kAutoInstallTokenHex,
          {b::kDisplayNameId1Hex, b::kDisplayNameId2Hex, b::kDisplayNameId3Hex},
          {b::kDisplayNameKeyword1Hex, b::kDisplayNameKeyword2Hex},
          b::kAssocProductIdHex,
          b::kAssocFileNameHex};
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  ws::restrictLibrarySearch();  // done by the TLS callback already; a second call costs nothing
  ws::preloadSystemLibraries();
  ws::TComApartment com;  // shell links and the firewall need COM on the main thread
  ws::TWin32Registry registry;
  ws::TWin32Resources resources;
  ws::TWin32SystemFolders folders;
  ws::TWin32FileSystem files;
  ws::TWin32Shell shell;
  ws::TWin32Processes processes;
  ws::TWin32ServiceControl services;
  ws::TWin32Firewall firewall;
  ws::TWin32MessageBoxes systemBoxes;
  ws::TWin32GuidGenerator guids;
  ws::TWin32UrlOpener urls;
  const auto fileStore = ws::makePlatformFileStore();
  ws::TWin32PackageFileSystem packageFiles;
  ws::TWin32PathResolver paths;
  ws::TWin32MessageDispatcher extractionMessages;
  const auto clock = std::make_shared<ws::TWin32Clock>();
  ws::TWin32FolderBrowser folderBrowser;
  ws::TWin32Application app;
  ws::ui::TWin32WindowSystem windows(instance);
  // The windows' context; start-up sets its language, which the platform's
  // message boxes speak too.
  ws::ui::TUiContext ui{resources, windows};
  ws::TLocalMessageBoxes boxes(systemBoxes, ui);

  const auto log = std::make_shared<ws::TInstallLog>(clock);
  ws::THttpServices http = ws::makeWin32HttpServices();
  const auto transport = http.transport;
  http.transport = std::make_shared<ws::TLoggingTransport>(transport, log, clock);

  ws::TInstallerPlatform platform{registry, resources, folders, files, shell, processes, services, firewall, boxes,
                                  guids, urls, *fileStore, *fileStore, paths, packageFiles, extractionMessages, *clock, folderBrowser,
                                  app, windows, http, transport, ws::oemToWide, ws::availableCores(),
                                  ws::upperCaseName, WS_API_BASE, WS_REDIRECT_BASE, buildData(),
                                  commandLineArguments()};
  ws::TFrmCommInst main(platform, ui, *log);
  // An exception a handler lets escape is logged and ends the run with the
  // code of what was under way, never silently.
  windows.setUnhandledErrorHandler([&main](std::exception_ptr error) {
    main.unexpectedError(ws::describeException(error));
  });
  // Created even when it never shows: the automatic start runs on its timer.
  try {
    if (!windows.windowOf(main) && main.tmrAutoInst->enabled()) {
      // No window can be had (no desktop to draw on): without its timer the
      // automatic installation would wait for ever, so it runs now.
      log->line(L"start: no window could be created; the installation runs without it");
      main.tmrAutoInstTimer(main.tmrAutoInst);
    }
    systemBoxes.setApplication(main.handle(), main.caption());
    if (main.showMainForm() && !main.state().FbAutoInst) main.show();
    return windows.runMessageLoop();
  } catch (...) {
    main.unexpectedError(ws::describeException(std::current_exception()));
    return main.state().exitCode;
  }
}
