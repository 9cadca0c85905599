#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "common/AppError.h"
#include "system/Win32ComPtr.h"
#include "system/Win32System.h"

namespace ws {
namespace {

const wchar_t* orNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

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
  return reinterpret_cast<std::intptr_t>(ShellExecuteW(reinterpret_cast<HWND>(owner), orNull(verb), file.c_str(),
                                                       orNull(params), orNull(directory), showCommand));
}

void TWin32Shell::changeNotify(long eventId, unsigned flags) { SHChangeNotify(eventId, flags, nullptr, nullptr); }

void TWin32Shell::broadcastSettingChange(const std::wstring& area, unsigned timeoutMs) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(area.c_str()), SMTO_ABORTIFHUNG,
                      timeoutMs, &result);
}

}  // namespace ws
