#pragma once
// The installer's messages and status lines in the interface language. The
// program has each as a Chinese text; a text table has it under a key in its
// "TranMsg" section. Texts that are not the installer's own (a system error
// passed on, a product's title) stay as they are.
#include <span>
#include <string>

#include "system/MessageBoxes.h"
#include "ui/Form.h"

namespace ws {

struct TMessageKey {
  const wchar_t* key;      // in the "TranMsg" section
  const wchar_t* chinese;  // the program's own text
};

// Every message and status line of the installer.
std::span<const TMessageKey> installerMessages();

// The text in the interface language of ui.
std::wstring localText(const ui::TUiContext& ui, const std::wstring& chinese);

// The platform's message boxes, their texts and captions in the interface language.
class TLocalMessageBoxes final : public IMessageBoxes {
public:
  TLocalMessageBoxes(IMessageBoxes& boxes, const ui::TUiContext& ui) : boxes_(boxes), ui_(ui) {}
  int showAppMessage(const std::wstring& text, unsigned style) override;
  int show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned style) override;
  void setTitle(const std::wstring& title) override { boxes_.setTitle(title); }

private:
  IMessageBoxes& boxes_;
  const ui::TUiContext& ui_;
};

}  // namespace ws
