#pragma once
// Records the addresses the program asks the shell to open.
#include <string>
#include <vector>

#include "webapi/WebsiteRedirect.h"

namespace ws::fakes {

class FakeUrlOpener final : public IUrlOpener {
public:
  void openUrlMaximized(const std::wstring& url) override { opened.push_back(url); }
  std::vector<std::wstring> opened;
};

}  // namespace ws::fakes
