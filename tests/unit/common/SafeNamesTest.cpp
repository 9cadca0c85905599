/*
 * Tests the name checks used on configuration values. Product identifiers of 1 to 64 characters
 * with letters, digits, dot, dash or underscore pass, while empty, too long, spaced, separator,
 * colon, accented, percent and tab cases fail. `staysInsideFolder` accepts empty, root-relative
 * and nested names, and rejects parent steps, drive and share prefixes, stream colons, doubled
 * separators, trailing dots or spaces, reserved device names and control or pipe characters.
 * `configNameProblem` returns an empty string for an acceptable value, otherwise a message that
 * starts with the quoted key.
 */
#include <gtest/gtest.h>

#include "common/SafeNames.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

TEST(SafeNames, ProductIdentifier) {
  for (const std::wstring good : {std::wstring(L"velmora_win"), std::wstring(L"A"), std::wstring(L"v1.2-x_Y"),
                                  std::wstring(L".."), std::wstring(64, L'a')})
    EXPECT_TRUE(isValidProductId(good)) << wideToUtf8(good);
  for (const std::wstring bad : {std::wstring(), std::wstring(65, L'a'), std::wstring(L"a b"), std::wstring(L"a\\b"),
                                 std::wstring(L"a/b"), std::wstring(L"a:b"), std::wstring(L"\u00E9"),
                                 std::wstring(L"a%b"), std::wstring(L"a\tb")})
    EXPECT_FALSE(isValidProductId(bad)) << wideToUtf8(bad);
}

TEST(SafeNames, PathsThatStayInsideTheirFolder) {
  struct Case { const wchar_t* path; bool inside; };
  const Case cases[] = {
      {L"", true},                 {L"\\", true},                 {L"\\bin\\", true},
      {L"quorix.exe", true},       {L"scripts/setup (1) & b.bat", true}, {L"\u770B\u56FE", true},
      {L"a\\.hidden", true},       {L"..", false},                {L"a\\..\\..\\b", false},
      {L"\\\\server\\share", false}, {L"C:\\Windows", false},     {L"C:x.dll", false},
      {L"a.exe:stream", false},    {L"a\\\\b", false},            {L"a.", false},
      {L"a \\b", false},           {L"CON", false},               {L"lpt1.txt", false},
      {L"Com9 .log", false},       {L"com0", true},               {L"a|b", false},
      {L"a\x01" L"b", false},      {L".", false},                 {L"\\\\", false},
  };
  // Note that `com0` passes while `Com9 .log` and `lpt1.txt` fail, so a device name with an
  // extension or trailing space is still rejected.
  for (const auto& c : cases) EXPECT_EQ(staysInsideFolder(c.path), c.inside) << wideToUtf8(c.path);
}

TEST(SafeNames, ProblemsNameTheKey) {
  // The second field marks a required key. An empty value is fine for `AfterInstBat1` (false) but
  // a problem for `SoftId` (true).
  EXPECT_EQ(configNameProblem({"AfterInstBat1", false}, L""), "");
  EXPECT_EQ(configNameProblem({"AfterInstBat1", false}, L"a.bat"), "");
  // `rfind` at position 0 returning 0 means the message starts with the quoted key.
  EXPECT_EQ(configNameProblem({"AfterInstBat1", false}, L"..\\a.bat").rfind("\"AfterInstBat1\" must", 0), 0u);
  EXPECT_EQ(configNameProblem({"SoftId", true}, L"").rfind("\"SoftId\" must", 0), 0u);
}

}  // namespace
}  // namespace ws
