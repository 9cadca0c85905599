/*
 * Reads a vendor's text table files and swaps them into a stub's resources, checking each against
 * the stub's own table of the same language. After the swap, when both language tables are
 * present, each is checked against the other. Problems are reported first against the vendor's
 * file for that language, when one was given, then against the stub's table.
 */
#include "setup-pack/TextTables.h"

#include <algorithm>

#include "common/TextHelpers.h"
#include "setup-pack/Files.h"
#include "vendorcheck/TextTables.h"

namespace ws::pack {
namespace {

constexpr std::uint64_t kMostTableBytes = 1u << 20;

TResource* findTable(std::vector<TResource>& resources, const std::wstring& name) {
  const auto at = std::find_if(resources.begin(), resources.end(), [&](const TResource& r) {
    // Type and name must both be text names, and they are compared ignoring case.
    return r.type.isName() && sameTextIgnoringCase(r.type.name, kTextTableType) && r.name.isName() &&
           sameTextIgnoringCase(r.name.name, name);
  });
  return at == resources.end() ? nullptr : &*at;
}

std::string textOf(const TResource& r) {
  // The bytes are taken as they are, without decoding.
  const TBytes bytes = r.data.load();
  return std::string(bytes.begin(), bytes.end());
}

void refuseProblems(const std::filesystem::path& file, const std::string& what,
                    const std::vector<vendor::TConfigProblem>& problems) {
  // Only the first problem is reported.
  if (!problems.empty()) refuse(file, what + problems.front().text);
}

}  // namespace

std::vector<TTextTable> readTextTables(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) refuse(folder, "not a folder of text tables");
  std::vector<TTextTable> tables;
  for (const auto& t : kTextTables) {
    const std::filesystem::path file = folder / t.fileName;
    // A missing file for one language is skipped; only having neither is refused below.
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    TInputFile in(file);
    // Checked against a 1 MiB limit before anything is read.
    if (in.size() > kMostTableBytes) refuse(file, "too large for a text table");
    const TBytes bytes = in.readAll();
    tables.push_back({t.resourceName, file, std::string(bytes.begin(), bytes.end())});
  }
  if (tables.empty()) refuse(folder, std::string("holds neither ") + kTextTables[0].fileName + " nor " + kTextTables[1].fileName);
  return tables;
}

void putTextTables(std::vector<TResource>& resources, const std::vector<TTextTable>& given,
                   const std::filesystem::path& stub) {
  for (const TTextTable& table : given) {
    TResource* own = findTable(resources, table.resourceName);
    if (!own) refuse(stub, "carries no text table " + wideToUtf8(table.resourceName) + " to replace");
    // The stub's table decides which lines must be present in the vendor's text.
    refuseProblems(table.file, "", vendor::checkTextTableAgainst(table.text, textOf(*own)));
    // Replaces only the data, so the type, name, language and code page stay the stub's.
    own->data = TBlob::ofBytes(TBytes(table.text.begin(), table.text.end()));
  }
  // The two languages against each other, whichever the tables came from:
  // the second against the first (the windows' own language), then back.
  const TResource* tables[2] = {findTable(resources, kTextTables[0].resourceName),
                                findTable(resources, kTextTables[1].resourceName)};
  if (!tables[0] || !tables[1]) return;  // a stub without tables speaks its design's language only
  // i = 1 and then i = 0: the second table against the first, then the first against the second.
  for (int i = 1; i >= 0; --i) {
    const auto problems = vendor::checkTextTableAgainst(textOf(*tables[i]), textOf(*tables[1 - i]));
    const auto mine = std::find_if(given.begin(), given.end(), [&](const TTextTable& t) {
      return t.resourceName == kTextTables[i].resourceName;
    });
    if (mine != given.end()) refuseProblems(mine->file, "", problems);
    refuseProblems(stub, std::string("its text table ") + kTextTables[i].fileName + ": ", problems);
  }
}

}  // namespace ws::pack
