// Stands in for the browser: every address the shell is asked to open is
// added to C:\e2e\urls.txt, so tests see it without a browser starting.
#include "RecordLine.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring url = argc > 1 ? argv[1] : L"";
  LocalFree(argv);
  return recordLine(L"C:\\e2e\\urls.txt", url) ? 0 : 1;
}
