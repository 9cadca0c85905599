#include "controller/Win32ControllerPlatform.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "common/Win32MessagePump.h"

namespace ws {

std::uint64_t TWin32Clock::tickMs() { return GetTickCount64(); }

void TWin32Clock::sleep(unsigned milliseconds) { Sleep(milliseconds); }

std::wstring TWin32Clock::localTimestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t text[32];
  std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return text;
}

std::wstring TWin32Clock::localDate() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t text[16];
  std::swprintf(text, 16, L"%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
  return text;
}

std::optional<std::wstring> TWin32FolderBrowser::browseForFolder(std::uintptr_t owner, const std::wstring& title) {
  BROWSEINFOW info{};
  info.hwndOwner = reinterpret_cast<HWND>(owner);
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH + 1] = {};
  const bool ok = SHGetPathFromIDListW(chosen, path) != FALSE;
  CoTaskMemFree(chosen);
  if (!ok) return std::nullopt;
  return std::wstring(path);
}

void TWin32Application::processMessages() { ws::processPendingMessages(); }

void TWin32Application::postQuit(int exitCode) { PostQuitMessage(exitCode); }

}  // namespace ws
