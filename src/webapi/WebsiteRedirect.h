#pragma once
// The vendor's customer-service page, opened in the user's browser.
#include <string>

namespace ws {

inline constexpr wchar_t kPageInstallErrorCs[] = L"/t.php?act=insterr_cs&name=%s&ver=1";

// The shell: opens an address with its "open" verb, maximized, no parent
// window, without waiting and without reporting the outcome.
class IUrlOpener {
public:
  virtual ~IUrlOpener() = default;
  virtual void openUrlMaximized(const std::wstring& url) = 0;
};

class TWebsiteRedirect {
public:
  TWebsiteRedirect(IUrlOpener& opener, std::wstring redirectBase, std::wstring softId)
      : opener_(opener), redirectBase_(std::move(redirectBase)), FSoftId(std::move(softId)) {}

  void openInstallError_CustomerService();

private:
  IUrlOpener& opener_;
  std::wstring redirectBase_;  // e.g. WS_REDIRECT_BASE
  std::wstring FSoftId;
};

}  // namespace ws
