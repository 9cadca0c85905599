#include <windows.h>

#include "package/Win32PackageAdapters.h"

namespace ws {

void TWin32MessageDispatcher::dispatchPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The main loop ends the program; this dispatch is only a pause in a long call.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace ws
