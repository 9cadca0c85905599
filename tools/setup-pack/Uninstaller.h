#pragma once
// The uninstaller a setup program with its package carries: the same program
// stamped for the same product but without the package, signed as the setup
// program is. The installation writes it out as unin.exe, so the package is
// not kept a second time in the install folder and the uninstaller's
// signature is its own.
#include <filesystem>
#include <memory>
#include <vector>

#include "setup-pack/Files.h"
#include "setup-pack/PeImage.h"
#include "setup-pack/Resources.h"
#include "setup-pack/Signing.h"

namespace ws::pack {

// The uninstaller's files while the setup program that embeds them is written.
struct TEmbeddedUninstaller {
  std::unique_ptr<TTemporaryFile> stamped;
  std::unique_ptr<TTemporaryFile> signedCopy;
  std::uint64_t size = 0;  // 0: none embedded
};

// Drops the uninstaller of an earlier packing from `resources`; when they hold
// a package, makes the uninstaller from `stub` with `resources` less the
// package, signs it when `signing` is requested, and puts it among them.
// The result must outlive the writing of the setup program, and `resources`
// must be let go of before it.
TEmbeddedUninstaller embedUninstaller(TInputFile& stub, const TPeImage& image, std::vector<TResource>& resources,
                                      const TSigning& signing, const std::filesystem::path& output);

}  // namespace ws::pack
