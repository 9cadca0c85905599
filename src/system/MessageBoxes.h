#pragma once
// The platform's own message box, for the few messages that are not skinned.
#include <cstdint>
#include <string>

namespace ws {

inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbYesNo = 0x04;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class IMessageBoxes {
public:
  virtual ~IMessageBoxes() = default;
  // A modal box owned by the application's main window and titled with the
  // application title; returns the button chosen.
  virtual int showAppMessage(const std::wstring& text, unsigned style) = 0;
  // The application's title changed: the boxes of showAppMessage bear it from now on.
  virtual void setTitle(const std::wstring& title) = 0;
  // A modal box with an explicit owner window (0 = none) and caption.
  virtual int show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned style) = 0;
};

}  // namespace ws
