// A library someone left in a folder the installer runs from, under the name
// of one Windows keeps in its system folder. Loaded into a process, it
// records which process loaded it under which name in C:\e2e\planted.txt.
// It offers the one function the control program imports from WinHTTP.
#include "RecordLine.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t library[MAX_PATH] = {}, program[MAX_PATH] = {};
  GetModuleFileNameW(self, library, MAX_PATH);
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  recordLine(L"C:\\e2e\\planted.txt", std::wstring(library) + L" in " + program);
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI WinHttpCheckPlatform() { return TRUE; }
