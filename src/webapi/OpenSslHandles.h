#pragma once
// Native build only: OpenSSL's objects, each freed by its own function.
#include <memory>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

namespace ws::openssl {

template <class T, void (*Free)(T*)>
struct TFree {
  void operator()(T* p) const { Free(p); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using TSig = std::unique_ptr<ECDSA_SIG, TFree<ECDSA_SIG, ECDSA_SIG_free>>;

}  // namespace ws::openssl
