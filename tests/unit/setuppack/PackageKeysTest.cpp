// The packer's side of package signatures: the key pair it makes, the public
// keys it stamps, and the answer members it signs, taken by the installer's
// own check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "FakeProgram.h"
#include "common/Sha256.h"
#include "common/TextHelpers.h"
#include "setup-pack/PackageCommands.h"
#include "setup-pack/PackageKeys.h"
#include "setup-pack/PackageSigning.h"
#include "webapi/SignedAnswer.h"

namespace ws::pack {
namespace {

using testing::TScratch;

// Result of one command run: the exit status and the text written to standard output and standard
// error.
struct TCommandRun {
  int status;
  std::string out, err;
};

// Runs the packer's command handler in process with string streams, so a test can read both
// outputs without starting a program.
TCommandRun command(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = runPackageCommand(args, out, err);
  return {status, out.str(), err.str()};
}

TBytes fileBytes(const fs::path& file) { return TInputFile(file).readAll(); }

// An empty archive the installer's reader opens.
const TBytes kEmptyZip = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(Keygen, PrivateKeyForItsOwnerOnlyAndNeverReplaced) {
  TScratch scratch;
  const std::string base = scratch.path("vendor").string();
  const TCommandRun run = command({"keygen", "-o", base});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat((base + ".key").c_str(), &st), 0);
  // Only the permission bits are compared, so the private key must come out readable and writable
  // by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const TPackageSigner signer(base + ".key");
  const auto keys = readPackageKeyFiles({base + ".pub"});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key, signer.publicKey()) << "the .pub file holds the private key's public half";
  // Standard output names the new key by the id keyId forms from its public half.
  EXPECT_NE(run.out.find(wideToUtf8(keyId(signer.publicKey()))), std::string::npos) << run.out;

  const TBytes before = fileBytes(base + ".key");
  // A second keygen to the same base must fail with status 1 and leave the existing private key
  // unchanged byte for byte.
  const TCommandRun again = command({"keygen", "-o", base});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(fileBytes(base + ".key"), before);
  // Only the public file there: still nothing is written.
  fs::remove(base + ".key");
  // With only BASE.pub left, the run is still refused, and no new .key appears next to the old
  // public file.
  EXPECT_EQ(command({"keygen", "-o", base}).status, 1);
  EXPECT_FALSE(fs::exists(base + ".key"));
}

TEST(PackageKeyFiles, OneOrTwoPublicKeys) {
  TScratch scratch;
  // Each name gets its own pair, name.key and name.pub, so a, b and c are three different keys.
  for (const char* name : {"a", "b", "c"}) generateKeyPair(scratch.path(name));
  const TBytes a = fileBytes(scratch.path("a.pub")), b = fileBytes(scratch.path("b.pub"));
  TBytes ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  // Two PEM public keys back to back in one file count as two keys, as the third case expects.
  scratch.write("ab.pub", ab);
  scratch.write("text.pub", {'h', 'i'});
  struct Case { std::vector<std::string> files; std::size_t keys; const char* says; };
  // At most two keys are taken across all files. A third key, a repeated key, a private key file,
  // text with no key and a missing file are each refused, and where a case gives a path, the
  // message must start with the file at fault.
  const Case cases[] = {
      {{"a.pub"}, 1, ""},
      {{"a.pub", "b.pub"}, 2, ""},
      {{"ab.pub"}, 2, ""},
      {{"a.pub", "b.pub", "c.pub"}, 0, "c.pub: error: more than 2 package keys"},
      {{"ab.pub", "c.pub"}, 0, "more than 2 package keys"},
      {{"a.pub", "a.pub"}, 0, "a.pub: error: key "},
      {{"a.key"}, 0, "a.key: error: holds a private key"},
      {{"text.pub"}, 0, "text.pub: error: holds no public key"},
      {{"missing.pub"}, 0, "missing.pub: error: cannot be read"},
  };
  for (const auto& c : cases) {
    std::vector<fs::path> files;
    for (const auto& f : c.files) files.push_back(scratch.path(f));
    std::size_t found = 0;
    // found stays 0 when the read is refused, because the assignment inside the lambda never runs.
    const std::string said = testing::refusalOf([&] { found = readPackageKeyFiles(files).size(); });
    EXPECT_EQ(found, c.keys) << c.files.front();
    if (*c.says) {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
  // The resource holds them as PEM, in the order given, and reads back.
  const auto keys = readPackageKeyFiles({scratch.path("b.pub"), scratch.path("a.pub")});
  // packageKeysResource and keysOfResource must round-trip. b.pub is given before a.pub, so
  // matching keys[0] and keys[1] shows the order survives.
  const auto back = keysOfResource(packageKeysResource(keys));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].key, keys[0].key);
  EXPECT_EQ((*back)[1].key, keys[1].key);
}

TEST(SignPackage, PrintsTheMembersTheInstallerTakes) {
  TScratch scratch;
  generateKeyPair(scratch.path("vendor"));
  const fs::path zip = scratch.write("pkg.zip", kEmptyZip);
  // The soft id given here is the same one passed to checkSignedAnswer below.
  const TCommandRun run = command({"sign-package", "--key", scratch.path("vendor.key").string(), "--soft-id",
                                   "velmora_win", "--version=3.1.0", zip.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Standard output is a single JSON object of answer members, which the test then places under
  // data as a server would.
  const auto members = nlohmann::json::parse(run.out);
  TSha256 sha;
  // The expected sha256 is the hex of the archive's digest, computed here independently for
  // comparison.
  sha.update(kEmptyZip.data(), kEmptyZip.size());
  EXPECT_EQ(members.at("size"), kEmptyZip.size());
  EXPECT_EQ(members.at("sha256"), wideToUtf8(toHex(sha.finish())));
  EXPECT_EQ(members.at("version"), "3.1.0");

  nlohmann::json data = members;
  // The signed members plus a url form the data of a download answer shaped {"code":0,"data":...},
  // which readSoftDownAnswer must accept before the signature is checked.
  data["url"] = "http://dl.example/pkg.zip";
  TSoftDownInfo info;
  ASSERT_EQ(TAPI::readSoftDownAnswer(utf8ToWide(nlohmann::json({{"code", 0}, {"data", data}}).dump()), info),
            TAnswerCheck::Ok);
  const auto keys = readPackageKeyFiles({scratch.path("vendor.pub")});
  const TSignatureVerdict verdict =
      checkSignedAnswer({keys[0].key}, *makePlatformSignatureVerifier(), L"velmora_win", info);
  EXPECT_EQ(verdict.check, TSignatureCheck::Valid) << wideToUtf8(verdict.why);
  EXPECT_EQ(info.ver, L"3.1.0") << "the signed version stands for \"ver\"";
}

TEST(SignPackage, UsageAndRefusals) {
  TScratch scratch;
  generateKeyPair(scratch.path("vendor"));
  ::chmod(scratch.path("vendor.key").c_str(), 0644);
  scratch.write("pkg.zip", kEmptyZip);
  scratch.write("text.zip", {'n', 'o'});
  const std::string key = scratch.path("vendor.key").string(), pub = scratch.path("vendor.pub").string(),
                    zip = scratch.path("pkg.zip").string();
  struct Case { std::vector<std::string> args; int status; const char* says; };
  // Status 2 marks wrong use of the command line and status 1 a refused input. Every case, the
  // accepted one included, must put its text on standard error.
  const Case cases[] = {
      {{"sign-package", "--soft-id", "a", "--version", "1", zip}, 2, "--key is required"},
      {{"sign-package", "--key", key, "--version", "1", zip}, 2, "--soft-id is required"},
      {{"sign-package", "--key", key, "--soft-id", "a", "--version", "1"}, 2, "give one package"},
      {{"sign-package", "--key", key, "--soft-id", "a", "--version", "1", zip, zip}, 2, "give one package"},
      {{"sign-package", "--key", key, "--key", key, "--soft-id", "a", "--version", "1", zip}, 2, "given twice"},
      {{"sign-package", "--key", key, "--soft-id", "a", "--version", "1", "--colour", "red", zip}, 2, "unknown argument"},
      {{"sign-package", "--key", key, "--soft-id", "a", "--version", "1.0-beta", zip}, 1, "not dotted numbers"},
      {{"sign-package", "--key", key, "--soft-id", "a", "--version", "1", scratch.path("text.zip").string()}, 1,
       "not a ZIP archive"},
      {{"sign-package", "--key", pub, "--soft-id", "a", "--version", "1", zip}, 1, "not an ECDSA P-256 private key"},
      {{"sign-package", "--key", key, "--soft-id", "a", "--version", "1", zip}, 0,
       "other users can read this private key"},
      {{"keygen"}, 2, "-o BASE is required"},
  };
  for (const auto& c : cases) {
    const TCommandRun run = command(c.args);
    EXPECT_EQ(run.status, c.status) << c.says << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    if (c.status != 0) {
      EXPECT_EQ(run.out, "") << "nothing a script could take for members";
    }
  }
}

}  // namespace
}  // namespace ws::pack
