#pragma once
// The program's text tables (type "Lang", one per interface language) in a
// stamped copy: a vendor may give its own wording (zh.lang, en.lang in a
// folder), and whatever the copy ends up with must be complete in both
// languages, or the program would show texts of the other language.
#include <filesystem>
#include <string>
#include <vector>

#include "setup-pack/Resources.h"

namespace ws::pack {

struct TTextTableFile {
  const wchar_t* resourceName;
  const char* fileName;
};
inline constexpr wchar_t kTextTableType[] = L"LANG";
inline constexpr TTextTableFile kTextTables[] = {{L"CH", "zh.lang"}, {L"EN", "en.lang"}};

struct TTextTable {
  std::wstring resourceName;
  std::filesystem::path file;
  std::string text;
};

// The tables found in the folder (none is an error: the folder was given for them).
std::vector<TTextTable> readTextTables(const std::filesystem::path& folder);

// Puts the tables given into `resources` in place of the stub's, each checked
// against the stub's table of its language (its lines are the program's), and
// then checks each table of the result against the other. Refuses what is
// incomplete, naming the table and the line.
void putTextTables(std::vector<TResource>& resources, const std::vector<TTextTable>& given,
                   const std::filesystem::path& stub);

}  // namespace ws::pack
