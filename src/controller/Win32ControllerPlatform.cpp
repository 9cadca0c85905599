/*
 * Win32 versions of the clock, folder picker and application services the main window uses. The
 * application part pumps and ends the message loop. It also holds a product-named mutex whose null
 * result means another holder has it, and finds another process's visible window by exact caption
 * to bring it forward.
 */
#include "controller/Win32ControllerPlatform.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "common/Win32MessagePump.h"

namespace ws {
namespace {
constexpr wchar_t kProductClaimPrefix[] = L"WebSetup.";
}  // namespace

std::uint64_t TWin32Clock::tickMs() { return GetTickCount64(); }

void TWin32Clock::sleep(unsigned milliseconds) { Sleep(milliseconds); }

std::wstring TWin32Clock::localTimestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t text[32];
  // Every field is zero-padded to a fixed width, so the text is always 23 characters and fits the
  // 32-character buffer.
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
  // The item list is freed before the result is checked, so it is released on both the success and
  // failure paths.
  CoTaskMemFree(chosen);
  if (!ok) return std::nullopt;
  return std::wstring(path);
}

void TWin32Application::processMessages() { ws::processPendingMessages(); }

void TWin32Application::postQuit(int exitCode) { PostQuitMessage(exitCode); }

std::shared_ptr<void> TWin32Application::claimProduct(const std::wstring& productId) {
  // The global namespace is tried first; the local one only when the global attempt failed without
  // a decision.
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    const std::wstring name = std::wstring(space) + kProductClaimPrefix + productId;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    // The error is read at once: an existing mutex still yields a valid handle, and only this code
    // tells it apart.
    const DWORD error = GetLastError();
    if (mutex && error == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      return nullptr;
    }
    if (mutex) return std::shared_ptr<void>(mutex, CloseHandle);
    // Made by another account and closed to ours: taken all the same.
    if (error == ERROR_ACCESS_DENIED) return nullptr;
  }
  // When neither namespace yields a mutex, a non-null dummy is returned, so the caller goes on as
  // if the claim were held.
  return std::make_shared<int>(0);  // no claim to be had: nothing to tell
}

namespace {

struct TCaptionSearch {
  const std::wstring* caption;
  HWND found;
};

BOOL CALLBACK findOtherWindow(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<TCaptionSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // Returning TRUE keeps the enumeration going past this process's own windows and hidden ones.
  if (pid == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // Shrinking to the count actually copied drops the spare null, so the comparison is exact.
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  if (text != *search.caption) return TRUE;
  search.found = window;
  return FALSE;
}

}  // namespace

bool TWin32Application::bringToFront(const std::wstring& caption) {
  TCaptionSearch search{&caption, nullptr};
  EnumWindows(findOtherWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  // A minimized window is restored first, since bringing it forward alone would leave it
  // minimized.
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  SetForegroundWindow(search.found);
  return true;
}

}  // namespace ws
