#include <gtest/gtest.h>

#include "webapi/HttpDownload.h"
#include "webapi/HttpUrl.h"

namespace ws {
namespace {

TEST(EscapeRequestTarget, OnlyWhatCannotStandInATarget) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"/p?soft_id=1&source=2", "/p?soft_id=1&source=2"},
      {"/p?a=b c", "/p?a=b%20c"},
      {"/p?a=\x7F\x01", "/p?a=%7F%01"},
      {"/p?a=\xE4\xB8\xAD", "/p?a=%E4%B8%AD"},
      {"/p?a=#x", "/p?a=%23x"},
      {"/p?a=%", "/p?a=%25"},
      {"/p?a=%4", "/p?a=%254"},
      {"/p?a=%4g", "/p?a=%254g"},
      {"/p?a=%4F", "/p?a=%4F"},
      {"/p?a=<\"|\\>", "/p?a=%3C%22%7C%5C%3E"},
      {"/p?a=~!$'()*+,;=:@/?", "/p?a=~!$'()*+,;=:@/?"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeRequestTarget(c.in), c.out) << c.in;
}

TEST(ParseUrl, AbsoluteHttpAddresses) {
  struct Case { std::string text; bool ok; std::string host; int port; std::string target; };
  const Case cases[] = {
      {"http://127.0.0.1:8080/a?b", true, "127.0.0.1", 8080, "/a?b"},
      {"http://h", true, "h", 80, "/"},
      {"http://h?x=1", true, "h", 80, "/?x=1"},
      {"HTTPS://h/x", true, "h", 443, "/x"},
      {"http://user:pw@h:81/", true, "h", 81, "/"},
      {"http://[::1]:90/x", true, "::1", 90, "/x"},
      {"ftp://h/x", false, "", 0, ""},
      {"h/x", false, "", 0, ""},
      {"http://:80/", false, "", 0, ""},
      {"http://h:0/", false, "", 0, ""},
      {"http://h:99999/", false, "", 0, ""},
      {"http://h:8a/", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    TUrl url;
    ASSERT_EQ(parseUrl(c.text, url), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.target, c.target) << c.text;
  }
}

TEST(ResolveLocation, EveryFormOfLocation) {
  TUrl base;
  ASSERT_TRUE(parseUrl("http://h:81/dir/page?q=1", base));
  struct Case { std::string location, resolved; };
  const Case cases[] = {
      {"http://other/x", "http://other/x"},
      {"//other:82/x", "http://other:82/x"},
      {"/x/y", "http://h:81/x/y"},
      {"x", "http://h:81/dir/x"},
      {"../x", "http://h:81/x"},
      {"./a/../b", "http://h:81/dir/b"},
      {"../../../x", "http://h:81/x"},
      {"?r=2", "http://h:81/dir/page?r=2"},
      {"x y", "http://h:81/dir/x%20y"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveLocation(base, c.location), c.resolved) << c.location;
}

TEST(DownloadBar, PercentOfKnownLengthAndBytesOfUnknown) {
  struct Case { std::int64_t count, total; int bar; };
  const Case cases[] = {
      {0, 100, 10},   {90, 100, 73},  {100, 100, 80}, {99, 100, 79},
      {2, 300, 10},   // below one percent
      {5LL << 32, 5LL << 32, 80},   // beyond 32 bits: no truncation of the total
      {1LL << 32, 5LL << 32, 24},
      {0, 0, 10},     {1 << 20, 0, 11}, {5LL << 30, 0, 79}, {10, -1, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(downloadBarPosition(c.count, c.total), c.bar) << c.count << "/" << c.total;
}

}  // namespace
}  // namespace ws
