/*
 * Makes and uses ECDSA P-256 keys with OpenSSL and produces the JSON members that vouch for one
 * package. generateKeyPair writes a new private and public key file, refusing to touch an existing
 * one. TPackageSigner loads a private key once and signs texts, converting OpenSSL's DER signature
 * into fixed-width r || s. describePackage streams the package through SHA-256 while counting its
 * bytes. signedMembers validates the soft id and version, signs their canonical text and returns
 * size, sha256, version and signature in that order.
 */
#include "setup-pack/PackageSigning.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "common/AppError.h"
#include "common/Sha256.h"
#include "common/TextHelpers.h"
#include "vendorcheck/ConfigCheck.h"
#include "webapi/OpenSslHandles.h"
#include "webapi/RegistrationAPI.h"

namespace ws::pack {
namespace {

namespace fs = std::filesystem;
using vendor::displayPath;

// OpenSSL's name for P-256; used both to generate keys and to compare a loaded key's group.
constexpr char kCurve[] = "prime256v1";
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPublicMode = 0644;
constexpr std::size_t kReadBlock = 1 << 20;

using openssl::TBio;
using openssl::TMdCtx;
using openssl::TPkey;
using openssl::TSig;

[[noreturn]] void refuse(const fs::path& file, const std::string& problem) {
  raiseError(utf8ToWide(displayPath(file) + ": error: " + problem));
}

// Copies the memory BIO's contents; the data pointer belongs to the BIO.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// i2d_PUBKEY allocates the DER SubjectPublicKeyInfo; it is freed whether or not publicKeyFromDer
// accepts it, and a size of 0 or less means the encoding failed.
TPublicKey publicKeyOf(EVP_PKEY* pkey) {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(pkey, &der);
  const auto key = size > 0 ? publicKeyFromDer(std::span<const std::uint8_t>(der, static_cast<std::size_t>(size)))
                            : std::nullopt;
  OPENSSL_free(der);
  if (!key) raiseError(L"setup-pack: error: OpenSSL gave a public key that is not P-256 with its point uncompressed");
  return *key;
}

// A failing group query makes this false, so a non-EC key or an unnamed group is refused.
bool isP256(EVP_PKEY* pkey) {
  char group[64] = {};
  return EVP_PKEY_is_a(pkey, "EC") &&
         EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) == 1 &&
         std::string(group) == kCurve;
}

// Creates the file with this mode; never replaces one.
void writeNewFile(const fs::path& file, const std::string& text, mode_t mode) {
  // O_EXCL makes the open fail when the path already exists, including as a symlink.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) refuse(file, "cannot be created (" + std::string(std::strerror(errno)) + ")");
  // The mode asked for may have been narrowed by the umask, never widened; this makes it exact.
  const bool ok = ::fchmod(fd, mode) == 0 &&
                  ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // Whatever step failed, the partly written file is removed, ignoring any error in removing it.
  if (!ok) {
    std::error_code ec;
    fs::remove(file, ec);
    refuse(file, "could not be written");
  }
}

}  // namespace

struct TPackageSigner::TKey {
  TPkey pkey;
};

TKeyPairFiles generateKeyPair(const fs::path& base) {
  // += appends to the name, so "keys/acme.v2" gives "keys/acme.v2.key" and "keys/acme.v2.pub";
  // base itself is left unchanged.
  TKeyPairFiles files{fs::path(base) += ".key", fs::path(base) += ".pub", {}};
  for (const fs::path& file : {files.privateKey, files.publicKey}) {
    std::error_code ec;
    // symlink_status makes a dangling link count as existing.
    if (fs::exists(fs::symlink_status(file, ec))) refuse(file, "exists already; a key is never replaced");
  }
  TPkey pkey(EVP_EC_gen(kCurve));
  TBio pem(BIO_new(BIO_s_mem()));
  // The key is encoded in memory first, so a failure here leaves no file behind.
  if (!pkey || !pem || PEM_write_bio_PrivateKey(pem.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    raiseError(L"setup-pack: error: OpenSSL could not make a P-256 key");
  // Derived before any write, so a key whose public half cannot be converted writes nothing.
  files.key = publicKeyOf(pkey.get());
  writeNewFile(files.privateKey, bioText(pem.get()), kPrivateMode);
  writeNewFile(files.publicKey, publicKeyPem(files.key), kPublicMode);
  return files;
}

TPackageSigner::TPackageSigner(const fs::path& privateKey) : key_(std::make_unique<TKey>()) {
  std::ifstream in(privateKey, std::ios::binary);
  if (!in) refuse(privateKey, "cannot be read");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TBio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  key_->pkey.reset(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key_->pkey || !isP256(key_->pkey.get()))
    refuse(privateKey, "not an ECDSA P-256 private key in PEM (make one with setup-pack keygen)");
  public_ = publicKeyOf(key_->pkey.get());
}

TPackageSigner::~TPackageSigner() = default;

std::vector<std::uint8_t> TPackageSigner::sign(const std::string& text) const {
  TMdCtx ctx(EVP_MD_CTX_new());
  std::size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  // The first EVP_DigestSign, with no buffer, only reports the largest signature size; the second
  // signs and sets size to the actual DER length.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_->pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, data, text.size()) != 1)
    raiseError(L"setup-pack: error: OpenSSL could not sign");
  std::vector<unsigned char> der(size);
  if (EVP_DigestSign(ctx.get(), der.data(), &size, data, text.size()) != 1)
    raiseError(L"setup-pack: error: OpenSSL could not sign");
  // OpenSSL writes the DER SEQUENCE { r, s }; the answer carries r || s, as Windows verifies it.
  const unsigned char* in = der.data();
  TSig sig(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(size)));
  const BIGNUM *r = nullptr, *s = nullptr;
  if (sig) ECDSA_SIG_get0(sig.get(), &r, &s);
  // BN_bn2binpad left-pads each number with zeros to exactly half the width, so an r that is one
  // byte shorter gets one leading zero; it fails for a number too wide to fit.
  constexpr int kHalf = static_cast<int>(pkgsig::kSignatureBytes / 2);
  std::vector<std::uint8_t> rs(pkgsig::kSignatureBytes);
  if (!r || !s || BN_bn2binpad(r, rs.data(), kHalf) != kHalf || BN_bn2binpad(s, rs.data() + kHalf, kHalf) != kHalf)
    raiseError(L"setup-pack: error: OpenSSL gave a signature that is not P-256");
  return rs;
}

TPackageFacts describePackage(const fs::path& package) {
  std::ifstream in(package, std::ios::binary);
  if (!in) refuse(package, "cannot be read");
  TMdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) raiseError(L"setup-pack: error: no SHA-256");
  TPackageFacts facts;
  std::vector<char> block(kReadBlock);
  // read returns false on the last partial block but gcount is still positive, so that block is
  // hashed too; a 2.5 MiB file, for example, gives two full blocks and one of 0.5 MiB.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(in.gcount()));
    facts.size += static_cast<std::uint64_t>(in.gcount());
  }
  // bad() separates a read error from the ordinary end of the file.
  if (in.bad()) refuse(package, "could not be read to its end");
  TSha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
  facts.sha256 = toHex(digest);
  return facts;
}

nlohmann::ordered_json signedMembers(const TPackageSigner& signer, const std::wstring& softId,
                                     const std::wstring& version, const TPackageFacts& package) {
  // The version is checked before the text is built, so a bad version is reported ahead of a bad
  // soft id.
  if (!isDottedVersion(version))
    raiseError(L"setup-pack: error: the version \"" + version + L"\" is not dotted numbers such as 3.1.0");
  // Empty when the soft id cannot be put into the canonical text; the signature covers that text,
  // while the members carry the same facts separately.
  const auto text = canonicalPackageText(softId, version, package.size, package.sha256);
  if (!text) raiseError(L"setup-pack: error: the soft id \"" + softId + L"\" is empty, too long or holds a control character");
  nlohmann::ordered_json members;
  // ordered_json keeps insertion order, so the members print as size, sha256, version, signature.
  members[api::kMemberSize] = package.size;
  members[api::kMemberSha256] = wideToUtf8(package.sha256);
  members[api::kMemberVersion] = wideToUtf8(version);
  members[api::kMemberSignature] = base64Encode(signer.sign(*text));
  return members;
}

}  // namespace ws::pack
