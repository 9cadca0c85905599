// The test product's main program: records how it was started (command line
// and current directory, one line a run) in C:\e2e\product.txt, then ends.
#include "RecordLine.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  wchar_t dir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, dir);
  return recordLine(L"C:\\e2e\\product.txt", std::wstring(GetCommandLineW()) + L"\t" + dir) ? 0 : 1;
}
