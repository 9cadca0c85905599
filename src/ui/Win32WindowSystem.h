#pragma once
// The form framework on the Win32 window system: one window per form, painted
// from a 32-bit back buffer; windowless controls get synthesised mouse enter
// and leave; the edit is a real EDIT window; timers are window timers.
#include <exception>
#include <functional>
#include <memory>

#include "ui/Canvas.h"
#include "ui/Form.h"

namespace ws::ui {

// A canvas of the platform's fonts at the given resolution, drawing into a
// bitmap of its own: what a form looks like without a window, and the size
// its texts take on screen.
std::unique_ptr<TCanvas> makeBitmapCanvas(int width, int height, int dpi);

class TWin32WindowSystem final : public IWindowSystem {
public:
  // instance: the module whose resources and window classes are used (HINSTANCE).
  explicit TWin32WindowSystem(void* instance = nullptr);
  ~TWin32WindowSystem() override;

  int platformMajorVersion() override;
  IDesktopWindowManager& dwm() override;
  TSize screenSize() override;
  std::uint16_t userInterfaceLanguage() override;
  void runModal(TForm& form) override;
  void show(TForm& form) override;
  // Runs the message loop until the quit message.
  int runMessageLoop();
  // The window of a form (HWND), created when needed.
  void* windowOf(TForm& form);
  // Receives an exception that a form's handler let escape: it cannot travel
  // through the system's frames around the window procedure, so it ends
  // there. Unset, the program ends at once.
  void setUnhandledErrorHandler(std::function<void(std::exception_ptr)> handler);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ws::ui
