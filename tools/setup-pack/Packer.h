#pragma once
// One packer run: checks every input, stamps the stub's copy, signs it and
// only then puts it in place of the output.
#include <filesystem>
#include <ostream>
#include <vector>

#include "setup-pack/Signing.h"

namespace ws::pack {

struct TPackOptions {
  std::filesystem::path stub;
  std::filesystem::path config;
  std::filesystem::path skin;     // optional: a folder
  std::filesystem::path texts;    // optional: a folder with zh.lang and/or en.lang
  std::filesystem::path package;  // optional
  std::filesystem::path icon;     // optional
  std::filesystem::path output;
  TSigning signing;               // optional
  std::vector<std::filesystem::path> packageKeys;  // optional: at most two public keys
};

// Raises the program's error with one line when an input is refused; no
// output is left then. `report` gets what was done, `warnings` the
// configuration's warnings.
void pack(TPackOptions options, std::ostream& report, std::ostream& warnings);

}  // namespace ws::pack
