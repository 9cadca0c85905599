// The control of the planted-library test: a program that imports WinHTTP as
// setup.exe once did. Started beside a planted winhttp.dll, with the planted
// library preferred, it loads that one, which shows the test can see it.
#include <windows.h>
#include <winhttp.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return WinHttpCheckPlatform() ? 0 : 1; }
