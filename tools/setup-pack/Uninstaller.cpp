/*
 * Builds the uninstaller that a setup program embeds. Any uninstaller resource left from an
 * earlier packing is removed first. If a package resource is present, the stub is stamped into a
 * temporary file with the resources minus the package, optionally signed into a second temporary
 * file, and the result is added as the uninstaller resource, read from that file.
 */
#include "setup-pack/Uninstaller.h"

#include "common/EmbeddedResources.h"
#include "common/TextHelpers.h"
#include "setup-pack/ProductResources.h"
#include "setup-pack/StampImage.h"

namespace ws::pack {

TEmbeddedUninstaller embedUninstaller(TInputFile& stub, const TPeImage& image, std::vector<TResource>& resources,
                                      const TSigning& signing, const std::filesystem::path& output) {
  const std::wstring name = upperCase(kResourceUninstaller);
  removeFileResource(resources, name);
  TEmbeddedUninstaller made;
  // Without a package nothing is embedded, and size stays 0.
  if (!findFileResource(resources, kPackageName)) return made;
  std::vector<TResource> without = resources;
  removeFileResource(without, kPackageName);
  made.stamped = std::make_unique<TTemporaryFile>(output, "uninstaller");
  writeStampedImage(stub, image, without, made.stamped->path());
  std::filesystem::path program = made.stamped->path();
  if (signing.requested()) {
    made.signedCopy = std::make_unique<TTemporaryFile>(output, "uninstaller-signed");
    signProgram(signing, program, made.signedCopy->path());
    program = made.signedCopy->path();
  }
  auto file = std::make_shared<TInputFile>(program);
  made.size = file->size();
  // The blob only refers to the file, so the temporary files held in made must outlive the writing
  // of the setup program.
  putFileResource(resources, name, TBlob::ofFile(std::move(file)));
  return made;
}

}  // namespace ws::pack
