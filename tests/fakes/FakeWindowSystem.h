/*
 * Replaces the windowing layer in tests. `FakeFormHost` counts or logs what a form asks of its
 * window: invalidates, paints, sent and passed-on messages, selections, focus and value changes.
 * `FakeWindowSystem` acts as both the window system and the desktop window manager, because
 * `dwm()` returns the object itself. Each desktop call appends a readable line to `dwmCalls` and
 * returns its configured result field. `show` and `runModal` both go through `hostOf`, which
 * creates a form's host once; `runModal` then gives control to `whileModal`.
 */
#pragma once
// A window system without windows: forms get a recording host, the desktop
// window manager answers as configured, and a modal form runs a script.
#include <functional>
#include <memory>
#include <vector>

#include "ui/Form.h"

namespace ws::fakes {

class FakeFormHost final : public ui::IFormHost {
public:
  // Every host reports the same fixed nonzero handle.
  std::uintptr_t handle() const override { return 0x1234; }
  void invalidate() override { ++invalidations; }
  void paintNow() override { ++paints; }
  void releaseCapture() override { ++captureReleases; }
  // Logs the message with 0 as its fourth field and always answers 0.
  std::intptr_t sendMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override {
    sent.push_back({msg, wParam, lParam, 0});
    return 0;
  }
  // Only the message id is kept.
  void defaultHandler(ui::TMessage& m) override { passedOn.push_back(m.msg); }
  void boundsChanged() override {}
  void timerChanged(ui::TTimer&) override { ++timerChanges; }
  void editTextChanged(ui::TEdit&) override {}
  void editSetSelection(ui::TEdit&, int start, int end) override { selections.push_back({start, end}); }
  void hide() override { hidden = true; }
  void focusChanged(ui::TControl& control) override { focusChanges.push_back(&control); }
  void accessibleValueChanged(ui::TControl& control) override { valueChanges.push_back(&control); }

  int invalidations = 0, paints = 0, captureReleases = 0, timerChanges = 0;
  std::vector<ui::TControl*> focusChanges, valueChanges;
  bool hidden = false;
  std::vector<ui::TMessage> sent;
  std::vector<std::uint32_t> passedOn;
  std::vector<std::pair<int, int>> selections;
};

class FakeWindowSystem final : public ui::IWindowSystem, public ui::IDesktopWindowManager {
public:
  int platformMajorVersion() override { return majorVersion; }
  // Returning `*this` makes desktop-manager calls land in this object's `dwmCalls`.
  ui::IDesktopWindowManager& dwm() override { return *this; }
  ui::TSize screenSize() override { return {1280, 1024}; }
  std::uint16_t userInterfaceLanguage() override { return uiLanguage; }
  void runModal(ui::TForm& form) override;
  void show(ui::TForm& form) override { hostOf(form); }

  long setWindowAttribute(std::uintptr_t, std::uint32_t attribute, std::uint32_t value) override {
    // For example, attribute 20 with value 1 is logged as `L"attribute 20=1"`.
    dwmCalls.push_back(L"attribute " + std::to_wstring(attribute) + L"=" + std::to_wstring(value));
    return attributeResult;
  }
  long isCompositionEnabled(bool& enabled) override {
    dwmCalls.push_back(L"composition?");
    enabled = compositionEnabled;
    return compositionResult;
  }
  long extendFrameIntoClientArea(std::uintptr_t, int l, int r, int t, int b) override {
    // Logged in argument order l, r, t, b; for example `L"extend 0,0,40,0"`.
    dwmCalls.push_back(L"extend " + std::to_wstring(l) + L"," + std::to_wstring(r) + L"," + std::to_wstring(t) + L"," +
                       std::to_wstring(b));
    return extendResult;
  }

  // Creates the form's window (once) as the real window system does.
  FakeFormHost& hostOf(ui::TForm& form);

  int majorVersion = 10;
  std::uint16_t uiLanguage = 0x0804;  // zh-CN
  // Each is returned unchanged by the matching call; all start at 0.
  long attributeResult = 0, compositionResult = 0, extendResult = 0;
  bool compositionEnabled = true;
  std::vector<std::wstring> dwmCalls;
  // Overwritten only when `hostOf` builds a new host; left unchanged for a form that already has
  // one.
  ui::TCreateParams lastParams;
  // Runs while a form is modal; it must set the modal result (or close the form).
  std::function<void(ui::TForm&)> whileModal;

};

}  // namespace ws::fakes
