#include <windows.h>

#include "webapi/Win32WebApi.h"

namespace ws {
namespace {

constexpr wchar_t kWindowClass[] = L"WebSetupMainThreadDispatcher";
constexpr UINT kMsgRunStep = WM_APP + 0x51;

LRESULT CALLBACK dispatcherProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kMsgRunStep) {
    try {
      (*reinterpret_cast<std::function<void()>*>(lParam))();
    } catch (...) {
      // The worker waiting for this step must be released whatever happens.
    }
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

void registerClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = dispatcherProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);  // already registered by an earlier dispatcher: fine
}

}  // namespace

TWin32MainThreadDispatcher::TWin32MainThreadDispatcher() : ownerThread_(GetCurrentThreadId()) {
  registerClass();
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
}

TWin32MainThreadDispatcher::~TWin32MainThreadDispatcher() {
  if (!window_) return;
  // A worker may hold the last reference; only the owner thread may destroy the window.
  if (GetCurrentThreadId() == ownerThread_) DestroyWindow(static_cast<HWND>(window_));
  else PostMessageW(static_cast<HWND>(window_), WM_CLOSE, 0, 0);
}

void TWin32MainThreadDispatcher::runOnMainThread(std::function<void()> step) {
  // Returns once the owner thread has run the step, or at once when the window is gone.
  if (window_) SendMessageW(static_cast<HWND>(window_), kMsgRunStep, 0, reinterpret_cast<LPARAM>(&step));
}

}  // namespace ws
