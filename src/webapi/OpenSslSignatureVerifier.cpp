// The native build's signature verifier: OpenSSL's libcrypto. It gives the
// same answers as the Windows one on the same keys and signatures, so the
// tests that run natively speak for the program.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "webapi/OpenSslHandles.h"
#include "webapi/PackageSignature.h"

namespace ws {
namespace {

using openssl::TMdCtx;
using openssl::TPkey;
using openssl::TSig;

// r || s as the DER SEQUENCE OpenSSL verifies.
std::vector<unsigned char> derSignature(std::span<const std::uint8_t> signature) {
  constexpr int kHalf = static_cast<int>(pkgsig::kSignatureBytes / 2);
  TSig sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), kHalf, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + kHalf, kHalf, nullptr);
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return {};
  }
  const int size = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (size <= 0) return {};
  std::vector<unsigned char> der(static_cast<std::size_t>(size));
  unsigned char* out = der.data();
  i2d_ECDSA_SIG(sig.get(), &out);
  return der;
}

class TOpenSslSignatureVerifier final : public ISignatureVerifier {
public:
  bool verify(const TPublicKey& key, std::span<const std::uint8_t> message,
              std::span<const std::uint8_t> signature) override {
    if (signature.size() != pkgsig::kSignatureBytes) return false;
    const std::vector<std::uint8_t> spki = publicKeyDer(key);
    const unsigned char* in = spki.data();
    // Decoding checks that the point lies on the curve.
    TPkey pkey(d2i_PUBKEY(nullptr, &in, static_cast<long>(spki.size())));
    const std::vector<unsigned char> der = derSignature(signature);
    TMdCtx ctx(EVP_MD_CTX_new());
    return pkey && !der.empty() && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), der.data(), der.size(), message.data(), message.size()) == 1;
  }
};

}  // namespace

std::unique_ptr<ISignatureVerifier> makePlatformSignatureVerifier() {
  return std::make_unique<TOpenSslSignatureVerifier>();
}

}  // namespace ws
