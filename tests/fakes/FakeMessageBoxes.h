#pragma once
// Message boxes that record what they showed and answer from a queue.
#include <deque>
#include <vector>

#include "system/MessageBoxes.h"

namespace ws::fakes {

class FakeMessageBoxes final : public IMessageBoxes {
public:
  struct Shown {
    bool appOwned = false;
    std::uintptr_t owner = 0;
    std::wstring text;
    std::wstring caption;
    unsigned style = 0;
  };

  int showAppMessage(const std::wstring& text, unsigned style) override {
    shown.push_back({true, 0, text, title, style});
    return next();
  }
  void setTitle(const std::wstring& t) override { title = t; }
  int show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned style) override {
    shown.push_back({false, owner, text, caption, style});
    return next();
  }

  std::vector<std::wstring> texts() const {
    std::vector<std::wstring> out;
    for (const auto& s : shown) out.push_back(s.text);
    return out;
  }

  std::vector<Shown> shown;
  std::wstring title;  // the application's title, which showAppMessage boxes bear
  std::deque<int> answers;  // then 1 (IDOK)

private:
  int next() {
    if (answers.empty()) return 1;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace ws::fakes
