/*
 * Implements IShell with shell and COM calls: special-folder paths, shell links, ShellExecute,
 * change notifications and setting-change broadcasts. raiseComError turns a failed HRESULT into an
 * EAppError. saveLink builds the link in memory and hands its bytes to
 * TWin32FileSystem::writeNewFile. shellExecute stores its error in lastExecuteError_, which
 * lastExecuteError returns. saveLink calls CoCreateInstance, so COM must be initialised on the
 * calling thread.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "common/AppError.h"
#include "system/Win32ComPtr.h"
#include "system/Win32System.h"

namespace ws {
namespace {

// An empty string becomes nullptr, so the shell applies its default, for example the default verb.
const wchar_t* orNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void raiseComError(long hr) {
  std::wstring text = win32ErrorText(hr);
  if (text.empty()) {
    wchar_t code[16];
    // Used when the system has no text for the code: 0x80004005 gives "OLE error 80004005".
    wsprintfW(code, L"%08X", static_cast<unsigned>(hr));
    text = std::wstring(L"OLE error ") + code;
  }
  throw EAppError(text);
}

std::wstring TWin32Shell::folderPath(int csidl) {
  LPITEMIDLIST items = nullptr;
  // A null ID list also counts as failure; otherwise the list is freed with CoTaskMemFree after
  // the conversion.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) || !items) return {};
  wchar_t buffer[MAX_PATH] = {};
  // The buffer holds MAX_PATH characters, so a longer path makes the call fail and gives an empty
  // string.
  const BOOL ok = SHGetPathFromIDListW(items, buffer);
  CoTaskMemFree(items);
  return ok ? std::wstring(buffer) : std::wstring();
}

bool TWin32Shell::saveLink(const TShellLink& link, const std::wstring& path) {
  TComPtr<IShellLinkW> shellLink;
  const HRESULT hr =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.putVoid());
  // A failure to create the link object throws, while every later failure returns false.
  if (FAILED(hr)) raiseComError(hr);
  shellLink->SetPath(link.target.c_str());
  if (link.arguments) shellLink->SetArguments(link.arguments->c_str());
  shellLink->SetWorkingDirectory(link.workingDirectory.c_str());
  if (link.iconPath) shellLink->SetIconLocation(link.iconPath->c_str(), link.iconIndex);
  // Made in memory and written as a new file (or over a plain file of its
  // own): saved by name, the link object would write through a link that
  // someone put at its name on the user's desktop.
  TComPtr<IPersistStream> persist;
  TComPtr<IStream> memory;
  if (FAILED(shellLink->QueryInterface(IID_IPersistStream, persist.putVoid())) ||
      FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.put())) || FAILED(persist->Save(memory.get(), TRUE)))
    return false;
  HGLOBAL global = nullptr;
  if (FAILED(GetHGlobalFromStream(memory.get(), &global))) return false;
  STATSTG stat{};
  // Stat gives the stream's byte count; the HGLOBAL may be larger than the data, so its size is
  // not used.
  if (FAILED(memory->Stat(&stat, STATFLAG_NONAME))) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(global));
  if (!bytes) return false;
  // The stream was created to free the HGLOBAL on release, so the locked bytes stay valid until
  // memory leaves scope; writeNewFile returns 0 on success.
  const long error = TWin32FileSystem().writeNewFile(path, {bytes, static_cast<std::size_t>(stat.cbSize.QuadPart)});
  GlobalUnlock(global);
  return error == 0;
}

std::intptr_t TWin32Shell::shellExecute(std::uintptr_t owner, const std::wstring& verb, const std::wstring& file,
                                        const std::wstring& params, const std::wstring& directory, int showCommand) {
  const auto result = reinterpret_cast<std::intptr_t>(ShellExecuteW(
      reinterpret_cast<HWND>(owner), orNull(verb), file.c_str(), orNull(params), orNull(directory), showCommand));
  // ShellExecuteW returns a value above 32 on success; otherwise GetLastError is kept for
  // lastExecuteError.
  lastExecuteError_ = result > 32 ? 0 : static_cast<long>(GetLastError());
  return result;
}

void TWin32Shell::changeNotify(long eventId, unsigned flags) { SHChangeNotify(eventId, flags, nullptr, nullptr); }

void TWin32Shell::broadcastSettingChange(const std::wstring& area, unsigned timeoutMs) {
  DWORD_PTR result = 0;
  // Each window gets up to timeoutMs, and hung windows are skipped rather than waited on; the
  // reply in result is ignored.
  SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(area.c_str()), SMTO_ABORTIFHUNG,
                      timeoutMs, &result);
}

}  // namespace ws
