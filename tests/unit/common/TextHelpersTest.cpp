/*
 * Unit tests fix the behaviour of the wide-string helpers: cutting, replacing, marker search,
 * splitting, trimming, and conversion between UTF-8, wide and UTF-16LE text. Each test feeds small
 * literal inputs and compares results, so the expected values serve as the specification, edge
 * cases included: counts past the end, empty needles, embedded NULs and broken UTF-8.
 */
#include <gtest/gtest.h>

#include "common/TextHelpers.h"

namespace ws {
namespace {

TEST(TextHelpers, DropLastChars) {
  EXPECT_EQ(dropLastChars(L"setup.exe", 4), L"setup");
  EXPECT_EQ(dropLastChars(L"setup.exe", 9), L"");
  // A count larger than the text clamps to an empty result rather than failing.
  EXPECT_EQ(dropLastChars(L"setup.exe", 20), L"");
  EXPECT_EQ(dropLastChars(L"", 0), L"");
}

struct ReplaceCase {
  // One row: the text, the part to find, its replacement, whether case matters, and the expected
  // output.
  const wchar_t* text; const wchar_t* oldPart; const wchar_t* newPart; bool caseSensitive; const wchar_t* expected;
};

TEST(TextHelpers, ReplaceAllText) {
  const ReplaceCase cases[] = {
      {L"a(1)b(1)", L"(1)", L"", false, L"ab"},
      {L"aXbx", L"x", L"-", false, L"a-b-"},
      {L"aXbx", L"x", L"-", true, L"aXb-"},
      {L"aaaa", L"aa", L"a", true, L"aa"},           // no overlap, replacement not rescanned
      {L"abc", L"b", L"bb", true, L"abbc"},
      {L"abc", L"", L"z", true, L"abc"},               // empty oldPart leaves the text
      {L"%APPDATA%\\x", L"%appdata%", L"C:\\R", false, L"C:\\R\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replaceAllText(c.text, c.oldPart, c.newPart, c.caseSensitive), c.expected) << c.text << " / " << c.oldPart;
  }
}

TEST(TextHelpers, GetTextBetween) {
  EXPECT_EQ(getTextBetween(L"ab-k12_cd", L"-k", L"_"), L"12");
  EXPECT_EQ(getTextBetween(L"x_y-kz", L"-k", L"_"), L"z");  // the only end marker stands before the start
  EXPECT_EQ(getTextBetween(L"abc_d", L"-k", L"_"), L"");
  EXPECT_EQ(getTextBetween(L"a-kb", L"-k", L"_"), L"");      // no end marker anywhere
}

TEST(TextHelpers, PositionsAndLastChar) {
  // Positions are 1-based with 0 for no match: the last '_' of "a_b_c" is the fourth character.
  EXPECT_EQ(lastPos(L"_", L"a_b_c"), 4u);
  EXPECT_EQ(lastPos(L"_", L"abc"), 0u);
  EXPECT_EQ(lastPos(L"aa", L"aaa"), 2u);  // overlapping matches count
  EXPECT_EQ(getLastChar(L"abc"), L"c");
  EXPECT_TRUE(containsText(L"b", L"abc"));
  // An empty needle counts as absent, and the search is case-sensitive.
  EXPECT_FALSE(containsText(L"", L"abc"));
  EXPECT_FALSE(containsText(L"B", L"abc"));
}

TEST(TextHelpers, StripTrailingBackslashRemovesOne) {
  EXPECT_EQ(stripTrailingBackslash(L"D:\\Apps\\"), L"D:\\Apps");
  EXPECT_EQ(stripTrailingBackslash(L"D:\\Apps\\\\"), L"D:\\Apps\\");
  EXPECT_EQ(stripTrailingBackslash(L"D:\\Apps"), L"D:\\Apps");
  EXPECT_EQ(stripTrailingBackslash(L""), L"");
}

TEST(TextHelpers, SplitToList) {
  struct Case { const wchar_t* text; TStringList expected; };
  const Case cases[] = {
      {L"a=1&b=2", {L"a=1", L"b=2"}},
      {L"a&&b&", {L"a", L"", L"b", L""}},
      {L"x*y&z", {L"xy", L"z"}},
      {L"&", {L"", L""}},
  };
  for (const auto& c : cases) {
    // The list starts with "old" to show that each split clears it first; '*' characters are
    // dropped from items.
    TStringList list{L"old"};
    splitToList(list, c.text, L'&');
    EXPECT_EQ(list, c.expected) << c.text;
  }
  TStringList untouched{L"keep"};
  // Empty text is the exception: the list keeps its old content.
  splitToList(untouched, L"", L'&');
  EXPECT_EQ(untouched, TStringList{L"keep"});
}

TEST(TextHelpers, DeleteUpTo) {
  EXPECT_EQ(deleteUpTo(L"key=value", L"=", true), L"value");
  EXPECT_EQ(deleteUpTo(L"key=value", L"=", false), L"=value");
  EXPECT_EQ(deleteUpTo(L"keyvalue", L"=", true), L"keyvalue");
  // Only the first marker counts, so a later "dir=" inside the value stays.
  EXPECT_EQ(deleteUpTo(L"dir=D:\\dir=x", L"dir=", true), L"D:\\dir=x");
}

TEST(TextHelpers, TrimControl) {
  // The explicit length keeps the NULs, which would otherwise end the literal; NULs, tabs and
  // blanks go from both ends while the inner space stays.
  EXPECT_EQ(trimControl(std::wstring(L"\0 ab c\t\0\0", 9)), L"ab c");
  EXPECT_EQ(trimControl(L"   "), L"");
}

TEST(TextHelpers, Utf8RoundTrip) {
  const std::string utf8 = "\xE5\xAE\x89\xE8\xA3\x85 ok \xF0\x9F\x98\x80";  // 安装 ok 😀
  const std::wstring wide = utf8ToWide(utf8);
  EXPECT_EQ(wide.substr(0, 2), L"\u5B89\u88C5");
  EXPECT_EQ(wideToUtf8(wide), utf8);
  const auto le = wideToUtf16Le(wide, true);
  EXPECT_EQ(le.size(), 2u * (2 + 4 + 2 + 1));  // the emoji takes a surrogate pair, plus the NUL
  // Two bytes fewer leaves out the terminating NUL, one UTF-16 unit.
  EXPECT_EQ(utf16LeToWide(le.data(), le.size() - 2), wide);
}

// Each byte of an overlong or surrogate sequence becomes its own U+FFFD, and decoding goes on with
// the next character.
TEST(TextHelpers, Utf8DecodingReplacesBrokenSequences) {
  EXPECT_EQ(utf8ToWide("a\xC3"), L"a\uFFFD");            // truncated at the end
  EXPECT_EQ(utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");    // overlong form
  EXPECT_EQ(utf8ToWide("\xED\xA0\x80x"), L"\uFFFD\uFFFD\uFFFDx");  // encoded surrogate
}

}  // namespace
}  // namespace ws
