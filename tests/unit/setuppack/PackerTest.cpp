// The whole packer run on a small program: what the setup program and the
// uninstaller it carries hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "FakeProgram.h"
#include "setup-pack/Packer.h"
#include "setup-pack/PeImage.h"
#include "setup-pack/ProductResources.h"

namespace ws::pack {
namespace {

using testing::TScratch;

const TBytes kEmptyArchive = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::vector<TResource> resourcesOf(const std::filesystem::path& program) {
  auto file = std::make_shared<TInputFile>(program);
  return readResources(file, readPeImage(*file));
}

std::string fileText(const std::vector<TResource>& resources, const wchar_t* name) {
  const TResource* r = findFileResource(resources, name);
  if (!r) return "<none>";
  const TBytes bytes = r->data.load();
  return std::string(bytes.begin(), bytes.end());
}

class Packer : public ::testing::Test {
protected:
  Packer() {
    std::ifstream in(WS_SAMPLE_CONFIG, std::ios::binary);
    config = std::string(std::istreambuf_iterator<char>(in), {});
    scratch.write("config.json", TBytes(config.begin(), config.end()));
    scratch.write("package.zip", kEmptyArchive);
    scratch.write("stub.exe", testing::buildProgram({.resources = {testing::fileResource(L"CONFIGFILE", "{}"),
                                                                   testing::fileResource(L"LOGO", "stub logo")}}));
  }
  // Packs the program `stub` (in the scratch folder) as `output`, with the package when asked.
  void packInto(const std::string& stub, const std::string& output, bool withPackage) {
    TPackOptions o;
    o.stub = scratch.path(stub);
    o.config = scratch.path("config.json");
    if (withPackage) o.package = scratch.path("package.zip");
    o.output = scratch.path(output);
    std::ostringstream report, warnings;
    pack(o, report, warnings);
  }

  TScratch scratch;
  std::string config;
};

// With its package, the setup program carries the same program stamped for
// the same product without the package, which the installation writes out
// as its uninstaller; without one, it copies itself and carries nothing more.
TEST_F(Packer, EmbedsTheUninstallerWithoutThePackage) {
  packInto("stub.exe", "offline.exe", true);
  const auto offline = resourcesOf(scratch.path("offline.exe"));
  EXPECT_EQ(fileText(offline, kPackageName), std::string(kEmptyArchive.begin(), kEmptyArchive.end()));
  const TResource* embedded = findFileResource(offline, L"UNINSTALLER");
  ASSERT_NE(embedded, nullptr);
  scratch.write("unin.exe", embedded->data.load());
  const auto uninstaller = resourcesOf(scratch.path("unin.exe"));
  EXPECT_EQ(fileText(uninstaller, L"CONFIGFILE"), config);
  EXPECT_EQ(fileText(uninstaller, L"LOGO"), "stub logo");
  EXPECT_EQ(fileText(uninstaller, kPackageName), "<none>");
  EXPECT_EQ(fileText(uninstaller, L"UNINSTALLER"), "<none>");
  EXPECT_EQ(uninstaller.size(), offline.size() - 2) << "all else as in the setup program";

  packInto("stub.exe", "online.exe", false);
  EXPECT_EQ(fileText(resourcesOf(scratch.path("online.exe")), L"UNINSTALLER"), "<none>");
}

// The uninstaller of an earlier packing is made anew, not kept nor nested:
// packing the output again gives the same bytes, with the package given
// again or kept from it; packing it without a package drops both.
TEST_F(Packer, PackingAgainMakesTheUninstallerAnew) {
  packInto("stub.exe", "first.exe", true);
  packInto("first.exe", "again.exe", true);
  packInto("first.exe", "kept.exe", false);
  const TBytes first = scratch.read("first.exe");
  EXPECT_EQ(scratch.read("again.exe"), first);
  EXPECT_EQ(scratch.read("kept.exe"), first);
}

}  // namespace
}  // namespace ws::pack
