#pragma once
// Writes a copy of a program with its resource section rebuilt: the sections
// before it copied as they are, those after it moved, headers, sizes and
// checksum updated, and any signature left out.
#include <vector>

#include "setup-pack/Files.h"
#include "setup-pack/PeImage.h"
#include "setup-pack/Resources.h"

namespace ws::pack {

// `resources` must be sorted. Refuses, before writing anything, a program
// whose layout it cannot rebuild.
void writeStampedImage(TInputFile& stub, const TPeImage& image, const std::vector<TResource>& resources,
                       const fs::path& out);

}  // namespace ws::pack
