/*
 * Builds a setup program from a stub: every input is read and checked first, then a copy of the
 * stub is stamped with the new resources into a temporary file. When signing is requested, that
 * copy is signed into a second temporary file. Only the finished file is committed as the output,
 * and then the report is written. A failure at any step throws, and the temporary files'
 * destructors remove what was written, so the output appears only complete.
 */
#include "setup-pack/Packer.h"

#include <nlohmann/json.hpp>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "setup-pack/DoubleSizePictures.h"
#include "setup-pack/Inputs.h"
#include "setup-pack/PackageKeys.h"
#include "setup-pack/PeImage.h"
#include "setup-pack/ProductResources.h"
#include "setup-pack/StampImage.h"
#include "setup-pack/Uninstaller.h"
#include "setup-pack/TextTables.h"
#include "vendorcheck/ConfigCheck.h"

namespace ws::pack {
namespace {

using vendor::displayPath;

struct TSkinPicture {
  std::wstring resourceName;
  TBytes png;
};

// Everything read from the vendor's files before the output is touched.
struct TInputs {
  std::string configDocument;
  nlohmann::json config;
  std::vector<TSkinPicture> skin;
  std::vector<std::wstring> skinGiven;  // resource names of the pictures the skin folder gave
  std::vector<std::string> skinMissing;
  // Shared because the package's resource blob holds the open file and reads it when the output is
  // written.
  std::shared_ptr<TInputFile> package;
  std::uint64_t packageEntries = 0;
  std::vector<TIconImage> icon;
  std::vector<TPackageKey> keys;
  std::vector<TTextTable> texts;
};

// What the stub carried before stamping, for the report.
struct TStubFacts {
  bool hadPackage = false;
  bool hadIcon = false;
  std::uint64_t uninstallerSize = 0;  // 0: none embedded
  std::vector<TPackageKey> keys;
};

// A missing key or a value that is not a string both give an empty string.
std::string text(const nlohmann::json& config, const char* key) {
  const auto at = config.find(key);
  return at != config.end() && at->is_string() ? at->get<std::string>() : std::string();
}

// An empty value counts as absent: with Title "" and BigTitle "Acme", firstOf gives "Acme".
std::string firstOf(const nlohmann::json& config, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!text(config, key).empty()) return text(config, key);
  }
  return {};
}

// Warnings are printed as they come; the first error stops, leaving the warnings before it
// printed. The checked document is kept as text for the resource and parsed again for lookups.
void readConfig(const TPackOptions& o, TInputs& in, std::ostream& warnings) {
  const vendor::TConfigCheck check = vendor::checkConfigFile(o.config);
  for (const auto& problem : check.problems) {
    if (problem.isError) raiseError(utf8ToWide(vendor::formatProblem(displayPath(o.config), problem)));
    warnings << vendor::formatProblem(displayPath(o.config), problem) << "\n";
  }
  in.configDocument = check.document;
  in.config = nlohmann::json::parse(check.document);
}

// The exact name is tried first; otherwise a name equal ignoring case is taken from a directory
// scan.
std::optional<fs::path> findPicture(const fs::path& folder, const std::string& fileName) {
  if (fs::is_regular_file(folder / fileName)) return folder / fileName;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (sameTextIgnoringCase(utf8ToWide(displayPath(entry.path().filename())), utf8ToWide(fileName))) return entry.path();
  }
  return std::nullopt;
}

// Only .png files are compared with the program's picture names; other files pass without a word.
void warnAboutStrayPictures(const fs::path& folder, std::ostream& warnings) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::wstring name = utf8ToWide(displayPath(entry.path().filename()));
    if (!sameTextIgnoringCase(utf8ToWide(displayPath(entry.path().extension())), L".png")) continue;
    bool known = false;
    for (const auto& picture : kSkinPictures) known = known || sameTextIgnoringCase(name, utf8ToWide(picture.fileName));
    if (!known) warnings << displayPath(entry.path()) << ": warning: not a picture the program reads; ignored\n";
  }
}

void readSkin(const TPackOptions& o, TInputs& in, std::ostream& warnings) {
  if (o.skin.empty()) return;
  std::error_code ec;
  if (!fs::is_directory(o.skin, ec)) refuse(o.skin, "not a folder of skin pictures");
  for (const auto& picture : kSkinPictures) {
    const auto file = findPicture(o.skin, picture.fileName);
    if (file) {
      in.skin.push_back({picture.resourceName, readSkinPicture(*file)});
      in.skinGiven.push_back(picture.resourceName);
    } else {
      in.skinMissing.push_back(picture.fileName);
    }
  }
  // A partial set is accepted, and the missing names are recorded for the report; a folder with
  // none of them is refused.
  if (in.skin.empty()) refuse(o.skin, "holds none of the program's pictures (" + std::string(kSkinPictures[0].fileName) + ", ...)");
  warnAboutStrayPictures(o.skin, warnings);
}

// Config, skin, texts, package, icon, keys, then the signing files; the first failure stops
// everything before any output exists.
TInputs readInputs(const TPackOptions& o, std::ostream& warnings) {
  TInputs in;
  readConfig(o, in, warnings);
  readSkin(o, in, warnings);
  if (!o.texts.empty()) in.texts = readTextTables(o.texts);
  if (!o.package.empty()) {
    in.package = std::make_shared<TInputFile>(o.package);
    in.packageEntries = checkPackage(*in.package);
  }
  if (!o.icon.empty()) in.icon = readIconFile(o.icon);
  in.keys = readPackageKeyFiles(o.packageKeys);
  for (const fs::path& file : {o.signing.certificate, o.signing.key, o.signing.passwordFile}) {
    // A temporary TInputFile that is dropped at once, so an unreadable signing file is refused
    // before stamping starts.
    if (!file.empty()) TInputFile{file};
  }
  return in;
}

// Each name falls back through the keys in order, with SoftId last; the version and description
// have no fallback.
TProductTexts productTexts(const nlohmann::json& config) {
  return {utf8ToWide(text(config, "Version")), utf8ToWide(firstOf(config, {"Title", "BigTitle", "SoftId"})),
          utf8ToWide(firstOf(config, {"BigTitle", "ShortcutName", "SoftId"})), utf8ToWide(text(config, "Description"))};
}

void putProduct(std::vector<TResource>& resources, TInputs& in) {
  putFileResource(resources, kConfigName, TBlob::ofBytes(TBytes(in.configDocument.begin(), in.configDocument.end())));
  // The PNG bytes are moved out, but in.skin keeps its size, which writeReport still counts.
  for (auto& picture : in.skin) putFileResource(resources, picture.resourceName, TBlob::ofBytes(std::move(picture.png)));
  if (in.package) putFileResource(resources, kPackageName, TBlob::ofFile(in.package));
  if (!in.icon.empty()) putIcon(resources, in.icon);
  if (!in.keys.empty()) putFileResource(resources, kPackageKeysName, TBlob::ofBytes(packageKeysResource(in.keys)));
  putVersionInfo(resources, productTexts(in.config));
}

std::string sizeText(std::uint64_t bytes) {
  if (bytes < (1u << 20)) return std::to_string(bytes) + " bytes";
  // Rounds to the nearest tenth: 1,600,000 bytes gives (16,000,000 + 524,288) >> 20 = 15, printed
  // as "1.5 MiB".
  const std::uint64_t tenths = (bytes * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

std::string count(std::uint64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void writeReport(std::ostream& out, const TPackOptions& o, const TInputs& in, const TStubFacts& stub) {
  // Runs after the commit, so the size is read from the final output.
  out << "setup-pack: wrote " << displayPath(o.output) << " (" << fs::file_size(o.output) << " bytes) from "
      << displayPath(o.stub) << "\n";
  out << "  configuration  " << displayPath(o.config) << ": SoftId \"" << text(in.config, "SoftId") << "\"\n";
  out << "  version        " << wideToUtf8(productTexts(in.config).version) << ", \""
      << wideToUtf8(productTexts(in.config).description) << "\", product \""
      << wideToUtf8(productTexts(in.config).productName) << "\"\n";
  out << "  skin           ";
  if (o.skin.empty()) {
    out << "kept from the stub\n";
  } else {
    out << count(in.skin.size(), "picture", "pictures") << " from " << displayPath(o.skin);
    // Only the number of missing pictures is shown.
    if (!in.skinMissing.empty()) out << "; kept from the stub: " << in.skinMissing.size();
    out << "\n";
  }
  out << "  texts          ";
  if (in.texts.empty()) {
    out << "kept from the stub\n";
  } else {
    for (std::size_t i = 0; i < in.texts.size(); ++i) out << (i ? ", " : "") << displayPath(in.texts[i].file.filename());
    out << " from " << displayPath(o.texts) << "\n";
  }
  out << "  package        ";
  if (in.package) {
    out << displayPath(o.package) << ": " << count(in.packageEntries, "entry", "entries") << ", "
        << sizeText(in.package->size()) << "\n";
  } else {
    out << (stub.hadPackage ? "kept from the stub\n" : "none: the installer downloads the product\n");
  }
  out << "  icon           ";
  if (!in.icon.empty()) {
    out << displayPath(o.icon) << ": " << count(in.icon.size(), "picture", "pictures") << "\n";
  } else {
    out << (stub.hadIcon ? "kept from the stub\n" : "none\n");
  }
  out << "  signature      ";
  if (o.signing.requested()) {
    out << "Authenticode SHA-256 with " << displayPath(o.signing.certificate);
    if (!o.signing.timestampUrl.empty()) out << ", time-stamped by " << o.signing.timestampUrl;
    out << "\n";
  } else {
    out << "none: the output is not signed (give --sign-cert and --sign-key to sign it)\n";
  }
  out << "  uninstaller    ";
  if (stub.uninstallerSize > 0) {
    out << "embedded without the package, " << sizeText(stub.uninstallerSize)
        << (o.signing.requested() ? ", signed alike\n" : "\n");
  } else {
    out << "the installed program's own copy (it carries no package)\n";
  }
  // The stub's keys are shown, marked as kept, only when none were given.
  out << "  package keys   " << packageKeysSummary(in.keys.empty() ? stub.keys : in.keys, in.keys.empty()) << "\n";
}

// Keys an earlier packer run put in stay, unless others are given.
std::vector<TPackageKey> stubPackageKeys(const TPackOptions& o, const std::vector<TResource>& resources) {
  // keysOfResource fails only on unreadable PEM; such keys are tolerated when --package-key
  // replaces them.
  const TResource* stamped = findFileResource(resources, kPackageKeysName);
  if (!stamped) return {};
  const auto keys = keysOfResource(stamped->data.load());
  if (!keys && o.packageKeys.empty()) refuse(o.stub, "carries package keys that cannot be read; give --package-key");
  return keys.value_or(std::vector<TPackageKey>{});
}

// Returns with the stub closed, so the output may take its place.
TStubFacts stampCopy(const TPackOptions& o, TInputs& in, const fs::path& copy, std::ostream& warnings) {
  // Shared with the resources read from it, which may need its bytes when the image is written.
  auto stub = std::make_shared<TInputFile>(o.stub);
  const TPeImage image = readPeImage(*stub);
  TEmbeddedUninstaller uninstaller;  // outlives the resources that read its file
  std::vector<TResource> resources = readResources(stub, image);
  if (!findFileResource(resources, kConfigName))
    refuse(o.stub, "not a setup program: it carries no CONFIGFILE resource");
  TStubFacts facts;
  facts.hadPackage = findFileResource(resources, kPackageName) != nullptr;
  facts.hadIcon = std::any_of(resources.begin(), resources.end(),
                              [](const TResource& r) { return r.type == TResId::ofId(kTypeGroupIcon); });
  // Read before putProduct, which may replace this resource with the new keys.
  facts.keys = stubPackageKeys(o, resources);
  putProduct(resources, in);
  matchDoubleSizePictures(resources, in.skinGiven, o.skin, warnings);
  putTextTables(resources, in.texts, o.stub);
  // Happens after all product resources are in place, before the image is written.
  uninstaller = embedUninstaller(*stub, image, resources, o.signing, o.output);
  facts.uninstallerSize = uninstaller.size;
  writeStampedImage(*stub, image, resources, copy);
  return facts;
}

}  // namespace

// The options are taken by copy because the signing names are filled in from the configuration.
void pack(TPackOptions o, std::ostream& report, std::ostream& warnings) {
  TInputs in = readInputs(o, warnings);
  if (o.signing.requested()) {
    o.signing.programName = wideToUtf8(productTexts(in.config).productName);
    o.signing.programUrl = text(in.config, "ProductURL");
  }
  // Created next to the output and removed on any exception, since it is committed only at the
  // end.
  TTemporaryFile stamped(o.output, "stamped");
  const TStubFacts stub = stampCopy(o, in, stamped.path(), warnings);
  if (o.signing.requested()) {
    TTemporaryFile signedCopy(o.output, "signed");
    // The stamped copy stays uncommitted and is removed when this function returns.
    signProgram(o.signing, stamped.path(), signedCopy.path());
    signedCopy.commitAs(o.output);
  } else {
    stamped.commitAs(o.output);
  }
  writeReport(report, o, in, stub);
}

}  // namespace ws::pack
