#pragma once
// The vendor's side of package signatures, with OpenSSL: a key pair, and the
// members of the soft_down answer that vouch for one package. Used by the
// packer's keygen and sign-package commands and by the reference server.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "webapi/PackageSignature.h"

namespace ws::pack {

struct TKeyPairFiles {
  std::filesystem::path privateKey, publicKey;  // <base>.key, <base>.pub
  TPublicKey key;
};

// A new ECDSA P-256 key pair: the private key as PKCS#8 PEM readable by its
// owner only (mode 0600), the public key as PEM. Refuses, writing nothing,
// when either file exists: a key that signed packages must not be lost.
TKeyPairFiles generateKeyPair(const std::filesystem::path& base);

class TPackageSigner {
public:
  // Refuses a file that is not an ECDSA P-256 private key in PEM.
  explicit TPackageSigner(const std::filesystem::path& privateKey);
  ~TPackageSigner();
  TPackageSigner(const TPackageSigner&) = delete;
  TPackageSigner& operator=(const TPackageSigner&) = delete;

  const TPublicKey& publicKey() const { return public_; }
  // ECDSA P-256 with SHA-256 over `text`, as r || s.
  std::vector<std::uint8_t> sign(const std::string& text) const;

private:
  struct TKey;
  std::unique_ptr<TKey> key_;
  TPublicKey public_;
};

struct TPackageFacts {
  std::uint64_t size = 0;
  std::wstring sha256;  // lower case
};

// The package's size and SHA-256.
TPackageFacts describePackage(const std::filesystem::path& package);

// {"size", "sha256", "version", "signature"}: what the soft_down answer's
// "data" carries beside "url". Refuses a version that is not dotted numbers
// or a soft id that cannot be signed.
nlohmann::ordered_json signedMembers(const TPackageSigner& signer, const std::wstring& softId,
                                     const std::wstring& version, const TPackageFacts& package);

}  // namespace ws::pack
