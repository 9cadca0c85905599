/*
 * Each call opens the customer-service page again, not only the first call. The soft id goes into
 * the address exactly as given, with no escaping: an empty id, spaces and "&" all appear
 * unchanged.
 */
#include <gtest/gtest.h>

#include "fakes/FakeUrlOpener.h"
#include "webapi/WebsiteRedirect.h"

namespace ws {
namespace {

TEST(WebsiteRedirect, OpensTheCustomerServicePageEachTime) {
  struct Case { const wchar_t* softId; const wchar_t* url; };
  const Case cases[] = {
      {L"velmora_win", L"http://r.example/t.php?act=insterr_cs&name=velmora_win&ver=1"},
      {L"", L"http://r.example/t.php?act=insterr_cs&name=&ver=1"},
      {L"a b&c", L"http://r.example/t.php?act=insterr_cs&name=a b&c&ver=1"},
  };
  for (const auto& c : cases) {
    fakes::FakeUrlOpener shell;
    TWebsiteRedirect pages(shell, L"http://r.example", c.softId);
    pages.openInstallError_CustomerService();
    pages.openInstallError_CustomerService();
    EXPECT_EQ(shell.opened, (std::vector<std::wstring>{c.url, c.url}));
  }
}

}  // namespace
}  // namespace ws
