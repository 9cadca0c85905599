#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "common/AppError.h"
#include "system/Win32ComPtr.h"
#include "system/Win32System.h"

namespace ws {
namespace {

const wchar_t* orNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// True when the process ended within timeoutMs; whileWaiting runs whenever
// messages arrive meanwhile.
bool waitForProcess(HANDLE process, unsigned timeoutMs, const std::function<void()>& whileWaiting) {
  if (!whileWaiting) return WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD remaining = INFINITE;
    if (timeoutMs != INFINITE) {
      const ULONGLONG spent = GetTickCount64() - start;
      if (spent >= timeoutMs) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
      remaining = static_cast<DWORD>(timeoutMs - spent);
    }
    const DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, remaining, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken != WAIT_OBJECT_0 + 1) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    whileWaiting();
  }
}

}  // namespace

void raiseComError(long hr) {
  std::wstring text = win32ErrorText(hr);
  if (text.empty()) {
    wchar_t code[16];
    wsprintfW(code, L"%08X", static_cast<unsigned>(hr));
    text = std::wstring(L"OLE error ") + code;
  }
  throw EAppError(text);
}

std::wstring TWin32Shell::folderPath(int csidl) {
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) || !items) return {};
  wchar_t buffer[MAX_PATH] = {};
  const BOOL ok = SHGetPathFromIDListW(items, buffer);
  CoTaskMemFree(items);
  return ok ? std::wstring(buffer) : std::wstring();
}

bool TWin32Shell::saveLink(const TShellLink& link, const std::wstring& path) {
  TComPtr<IShellLinkW> shellLink;
  const HRESULT hr =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.putVoid());
  if (FAILED(hr)) raiseComError(hr);
  shellLink->SetPath(link.target.c_str());
  if (link.arguments) shellLink->SetArguments(link.arguments->c_str());
  shellLink->SetWorkingDirectory(link.workingDirectory.c_str());
  if (link.iconPath) shellLink->SetIconLocation(link.iconPath->c_str(), link.iconIndex);
  TComPtr<IPersistFile> file;
  if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.putVoid()))) return false;
  return SUCCEEDED(file->Save(path.c_str(), FALSE));
}

std::intptr_t TWin32Shell::shellExecute(std::uintptr_t owner, const std::wstring& verb, const std::wstring& file,
                                        const std::wstring& params, const std::wstring& directory, int showCommand) {
  const auto result = reinterpret_cast<std::intptr_t>(ShellExecuteW(
      reinterpret_cast<HWND>(owner), orNull(verb), file.c_str(), orNull(params), orNull(directory), showCommand));
  lastExecuteError_ = result > 32 ? 0 : static_cast<long>(GetLastError());
  return result;
}

TShellRun TWin32Shell::runHiddenAndWait(const std::wstring& file, const std::wstring& params, unsigned timeoutMs,
                                        const std::function<void()>& whileWaiting) {
  static_assert(kWaitWithoutLimit == INFINITE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.nShow = SW_HIDE;
  TShellRun run;
  if (!ShellExecuteExW(&info)) {
    run.lastError = static_cast<long>(GetLastError());
    run.errorText = win32ErrorText(run.lastError);
    return run;
  }
  run.started = true;
  if (info.hProcess) {
    run.timedOut = !waitForProcess(info.hProcess, timeoutMs, whileWaiting);
    DWORD code = 0;
    if (!run.timedOut) GetExitCodeProcess(info.hProcess, &code);
    run.exitCode = code;
    CloseHandle(info.hProcess);
  }
  return run;
}

void TWin32Shell::changeNotify(long eventId, unsigned flags) { SHChangeNotify(eventId, flags, nullptr, nullptr); }

void TWin32Shell::broadcastSettingChange(const std::wstring& area, unsigned timeoutMs) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(area.c_str()), SMTO_ABORTIFHUNG,
                      timeoutMs, &result);
}

}  // namespace ws
