#pragma once
// The installer's side of package signatures: the keys the program carries,
// and whether a soft_down answer is one the vendor signed for this product.
#include <cstdint>
#include <string>
#include <vector>

#include "common/EmbeddedResources.h"
#include "webapi/PackageSignature.h"
#include "webapi/RegistrationAPI.h"

namespace ws {

struct TPackageKeys {
  bool present = false;          // the program carries the keys' resource
  std::vector<TPublicKey> keys;  // empty, with `error`, when that resource is unusable
  std::string error;
};

// The "packagekeys" resource: one or two P-256 public keys as PEM.
TPackageKeys readPackageKeys(IResources& resources);

enum class TSignatureCheck {
  Valid,
  Unsigned,        // no "signature" member
  Malformed,       // a member the signature covers is missing or not in its form
  Invalid,         // verifies under none of the keys: forged, another product's, another package's
  VersionDiffers,  // "ver" names another version than the signed "version"
};

struct TSignatureVerdict {
  TSignatureCheck check = TSignatureCheck::Invalid;
  // The values the vendor vouched for, when Valid.
  std::wstring version, sha256;
  std::uint64_t size = 0;
  std::size_t key = 0;  // which of the keys signed
  std::wstring why;     // for the log, when not Valid
};

// The answer's signature over the canonical text built from this program's
// SoftId and the answer's "version", "size" and "sha256".
TSignatureVerdict checkSignedAnswer(const std::vector<TPublicKey>& keys, ISignatureVerifier& verifier,
                                    const std::wstring& softId, const TSoftDownInfo& info);

}  // namespace ws
