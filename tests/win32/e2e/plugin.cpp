// A library of the test product, for tests of a product that keeps it loaded.
#include <windows.h>

extern "C" __declspec(dllexport) int pluginVersion() { return 1; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
