/*
 * Tests resource lookup and text loading through `FakeResources`. Name and type both match
 * regardless of case, but a different type misses. Loaded text is decoded from UTF-8, a BOM is
 * skipped, and every line ends in CR LF. A missing resource raises `EAppError` and leaves the
 * output string unchanged.
 */
#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/EmbeddedResources.h"
#include "fakes/FakeResources.h"

namespace ws {
namespace {

TEST(EmbeddedResources, LookupIgnoresCaseButNotType) {
  fakes::FakeResources res;
  res.addText(L"CONFIGFILE", L"FILE", "{}");
  EXPECT_TRUE(resourceExists(res, L"configfile", L"file"));
  EXPECT_FALSE(resourceExists(res, L"configfile", L"lang"));
  EXPECT_FALSE(resourceExists(res, L"zipfile", L"file"));
}

TEST(EmbeddedResources, TextLinesEndWithCrLf) {
  struct Case { const char* bytes; const wchar_t* expected; };
  const Case cases[] = {
      {"{\n  \"a\": 1\n}\n", L"{\r\n  \"a\": 1\r\n}\r\n"},
      {"{\n}", L"{\r\n}\r\n"},                       // last line gets its CR LF too
      {"a\r\nb\rc\n\nd", L"a\r\nb\r\nc\r\n\r\nd\r\n"},
      {"\xEF\xBB\xBFx\n", L"x\r\n"},                  // BOM skipped
      {"\xE5\xAE\x89", L"\u5B89\r\n"},
      {"", L""},
  };
  for (const auto& c : cases) {
    fakes::FakeResources res;
    res.addText(L"CONFIGFILE", L"FILE", c.bytes);
    // Pre-filled so the cases show the text is replaced, not appended; the empty resource yields
    // `L""`, not `"previous"`.
    std::wstring text = L"previous";
    loadResourceText(res, L"configfile", L"file", true, text);
    EXPECT_EQ(text, c.expected) << c.bytes;
  }
}

TEST(EmbeddedResources, MissingResourceRaises) {
  fakes::FakeResources res;
  std::wstring text = L"kept";
  try {
    loadResourceText(res, L"configfile", L"file", true, text);
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"Resource configfile not found");
  }
  // The failed load must not have touched the caller's string.
  EXPECT_EQ(text, L"kept");
}

}  // namespace
}  // namespace ws
