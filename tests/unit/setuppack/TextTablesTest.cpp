// The windows' text tables in a stamped copy: a vendor's wording in place of
// the stub's, and both languages complete whatever the copy ends up with.
#include <gtest/gtest.h>

#include "FakeProgram.h"
#include "setup-pack/TextTables.h"

namespace ws::pack {
namespace {

// Each table has the same two sections, each closed by [End]: a button text under FrmMsgBox and
// message MsgA under TranMsg. kEnShort lacks MsgA.
const std::string kZh = "[FrmMsgBox]\nbtnOKText=\xE7\xA1\xAE\xE5\xAE\x9A\n[End]\n[TranMsg]\nMsgA=a\n[End]\n";
const std::string kEn = "[FrmMsgBox]\nbtnOKText=OK\n[End]\n[TranMsg]\nMsgA=A\n[End]\n";
const std::string kEnReworded = "[FrmMsgBox]\nbtnOKText=Fine\nbtnOKLeft=-4\n[End]\n[TranMsg]\nMsgA=B\n[End]\n";
const std::string kEnShort = "[FrmMsgBox]\nbtnOKText=OK\n[End]\n[TranMsg]\n[End]\n";

// Makes a text-table resource of the named type kTextTableType, in language 2052, holding the
// text's bytes.
TResource table(const wchar_t* name, const std::string& text) {
  TResource r;
  r.type = TResId::ofName(kTextTableType);
  r.name = TResId::ofName(name);
  r.language = 2052;
  r.data = TBlob::ofBytes(TBytes(text.begin(), text.end()));
  return r;
}

// Gives the first table with that name, or "(none)", which is also what the case for a stub
// without tables expects.
std::string textOf(const std::vector<TResource>& resources, const wchar_t* name) {
  for (const auto& r : resources)
    if (r.type.name == kTextTableType && r.name.name == name) {
      const TBytes b = r.data.load();
      return std::string(b.begin(), b.end());
    }
  return "(none)";
}

TEST(TextTables, GivenTablesReplaceTheStubsWhenComplete) {
  struct Case {
    const char* what;
    std::vector<std::pair<const wchar_t*, std::string>> stub;
    std::vector<TTextTable> given;
    const char* refusal;  // empty: accepted
    std::string english;  // the copy's English table then
  };
  // A given table replaces the stub's table of the same name only when it has every text the
  // stub's tables have. kEnReworded adds btnOKLeft and is still accepted, while lblText in the
  // unknown section FrmX is refused. The stub's own tables must also agree with each other.
  const Case cases[] = {
      {"the stub's tables", {{L"CH", kZh}, {L"EN", kEn}}, {}, "", kEn},
      {"a vendor's English wording", {{L"CH", kZh}, {L"EN", kEn}}, {{L"EN", "en.lang", kEnReworded}}, "", kEnReworded},
      {"a vendor's table missing a message", {{L"CH", kZh}, {L"EN", kEn}}, {{L"EN", "en.lang", kEnShort}},
       "en.lang: error: no text for [TranMsg] MsgA", ""},
      {"a vendor's table with a text the program has not", {{L"CH", kZh}, {L"EN", kEn}},
       {{L"CH", "zh.lang", kZh + "[FrmX]\nlblText=x\n[End]\n"}}, "zh.lang: error: [FrmX] lblText is not a text", ""},
      {"a stub whose tables disagree", {{L"CH", kZh}, {L"EN", kEnShort}}, {},
       "setup.exe: error: its text table en.lang: no text for [TranMsg] MsgA", ""},
      {"a stub without tables", {}, {}, "", "(none)"},
      {"tables for a stub without any", {}, {{L"EN", "en.lang", kEn}}, "carries no text table EN", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TResource> resources;
    for (const auto& [name, text] : c.stub) resources.push_back(table(name, text));
    // The third argument is the stub's file name, which leads the message when the stub's own
    // tables are refused.
    const std::string refusal = testing::refusalOf([&] { putTextTables(resources, c.given, "setup.exe"); });
    if (*c.refusal) {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
      continue;
    }
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(textOf(resources, L"EN"), c.english);
  }
}

}  // namespace
}  // namespace ws::pack
