#pragma once
// The skin's double-size pictures (NAME_2X from "name@2x.png"), drawn on
// screens finer than 96 dpi in place of their design-size picture (NAME).
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "setup-pack/Resources.h"

namespace ws::pack {

inline constexpr wchar_t kDoubleSizeSuffix[] = L"_2X";

// After the skin's pictures were put into `resources`: a design-size picture
// the skin replaced without giving its double-size one no longer keeps the
// stub's (which shows the sample skin) but is scaled by the program; that is
// said on `warnings`. Every double-size picture left must be exactly twice
// its design-size picture, else the skin is refused. `fromSkin`: the resource
// names the skin folder gave.
void matchDoubleSizePictures(std::vector<TResource>& resources, const std::vector<std::wstring>& fromSkin,
                             const std::filesystem::path& skinFolder, std::ostream& warnings);

}  // namespace ws::pack
