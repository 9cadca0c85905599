#pragma once
// The program's text tables (resources of type "Lang": one per interface
// language), checked by the build and by the packer alike. A table holds a
// section per window, "[FrmName]" up to "[End]", of lines component name +
// property code + "=" + text, and the section "[TranMsg]" of the messages,
// key "=" text. A table is complete when it has a text for every line the
// other table has, no more and none empty; lines that move or widen a control
// for a language (codes "Left" and "Widt") are its own and need a number.
#include <set>
#include <string>
#include <vector>

#include "vendorcheck/ConfigCheck.h"

namespace ws::vendor {

// "[section] key" of every text line of a table (layout lines left out).
std::set<std::string> textKeys(const std::string& table);

// What is wrong with one table on its own: sections left open, lines without
// "=", a key given twice, layout lines whose value is no number.
std::vector<TConfigProblem> checkTextTable(const std::string& table);

// What `table` lacks against `reference`, and has beyond it, besides its own problems.
std::vector<TConfigProblem> checkTextTableAgainst(const std::string& table, const std::string& reference);

}  // namespace ws::vendor
