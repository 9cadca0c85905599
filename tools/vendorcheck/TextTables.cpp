/*
 * Parses text tables into section, key and value lines numbered from 1, collecting structural
 * errors in a single pass. parse tracks the open section and every "section key" pair seen so far.
 * textKeys reduces a table to its non-layout keys. checkTextTableAgainst compares the key sets of
 * two tables in both directions and flags empty texts. Every problem reported here is an error.
 */
#include "vendorcheck/TextTables.h"

#include <map>

namespace ws::vendor {
namespace {

// Compared with the whole untrimmed line, so only an exact match closes a section.
constexpr char kSectionEnd[] = "[End]";
// Four-character key suffixes that mark layout lines; each array element holds four characters
// plus the terminator.
constexpr char kLayoutCodes[][5] = {"Left", "Widt"};
constexpr std::size_t kCodeLength = 4;

struct TLine {
  std::string section;
  std::string key;
  std::string value;
  std::size_t number;  // from 1
};

struct TTable {
  std::vector<TLine> lines;
  std::vector<TConfigProblem> problems;
};

// Strips leading and trailing bytes at or below a space, which covers control characters. The
// unsigned cast keeps UTF-8 bytes of 0x80 and above from reading as negative and being stripped.
std::string trim(const std::string& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  return text.substr(a, b - a);
}

// A break is a single \r, a single \n, or \r\n taken together. Because the loop runs up to i ==
// size, the last line is pushed even without a final break: "a\r\nb" gives "a" and "b", while
// "a\n" gives "a" and "".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// The key must be longer than the code, so "Left" on its own is not a layout key, while
// "btnOKLeft" is.
bool isLayout(const std::string& key) {
  if (key.size() <= kCodeLength) return false;
  const std::string code = key.substr(key.size() - kCodeLength);
  for (const char* layout : kLayoutCodes)
    if (code == layout) return true;
  return false;
}

// An optional sign followed by at least one digit is accepted: " -12 " passes, while "+" and ""
// fail.
bool isInteger(const std::string& text) {
  const std::string t = trim(text);
  std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

TTable parse(const std::string& text) {
  TTable table;
  const auto problem = [&](std::size_t number, const std::string& what) {
    table.problems.push_back({true, "line " + std::to_string(number) + ": " + what});
  };
  std::string section;
  std::map<std::string, std::size_t> seen;
  const std::vector<std::string> lines = splitLines(trim(text));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t number = i + 1;
    if (line == kSectionEnd) {
      if (section.empty()) problem(number, "[End] without a section");
      section.clear();
      continue;
    }
    // A bracketed line without "=" opens a section. If another section is still open, an error is
    // recorded and the new section replaces it.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']' && line.find('=') == std::string::npos) {
      if (!section.empty()) problem(number, "section " + section + " is not closed with [End]");
      section = line;
      continue;
    }
    if (trim(line).empty()) continue;
    const std::size_t eq = line.find('=');
    if (section.empty() || eq == std::string::npos) {
      problem(number, section.empty() ? "a line outside any section" : "a line without \"=\"");
      continue;
    }
    // Key and value are split at the first "=", so a text may itself contain "=".
    TLine l{section, line.substr(0, eq), line.substr(eq + 1), number};
    // Duplicates are detected by "section key". The line is still kept, so the table reports the
    // error but the key remains.
    if (!seen.emplace(l.section + " " + l.key, number).second) problem(number, l.key + " is given twice in " + section);
    if (isLayout(l.key) && !isInteger(l.value)) problem(number, l.key + " needs a number, not \"" + l.value + "\"");
    table.lines.push_back(std::move(l));
  }
  // A section still open at the end of the text is reported without a line number.
  if (!section.empty()) table.problems.push_back({true, "section " + section + " is not closed with [End]"});
  return table;
}

}  // namespace

std::set<std::string> textKeys(const std::string& table) {
  std::set<std::string> keys;
  for (const TLine& l : parse(table).lines)
    if (!isLayout(l.key)) keys.insert(l.section + " " + l.key);
  return keys;
}

std::vector<TConfigProblem> checkTextTable(const std::string& table) { return parse(table).problems; }

// Only the parse problems of table are included; problems in reference itself are not reported
// here.
std::vector<TConfigProblem> checkTextTableAgainst(const std::string& table, const std::string& reference) {
  const TTable parsed = parse(table);
  std::vector<TConfigProblem> problems = parsed.problems;
  const std::set<std::string> own = textKeys(table), wanted = textKeys(reference);
  for (const std::string& key : wanted)
    if (!own.count(key)) problems.push_back({true, "no text for " + key});
  for (const std::string& key : own)
    if (!wanted.count(key)) problems.push_back({true, key + " is not a text of the program"});
  for (const TLine& l : parsed.lines)
    if (!isLayout(l.key) && trim(l.value).empty())
      problems.push_back({true, "line " + std::to_string(l.number) + ": " + l.key + " has an empty text"});
  return problems;
}

}  // namespace ws::vendor
