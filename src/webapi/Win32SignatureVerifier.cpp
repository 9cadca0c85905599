// Windows' own signature verifier: CNG (bcrypt.dll, from Windows Vista on),
// loaded from the system folder when a package is checked. The program does
// not import it, so its import table keeps to the libraries every Windows
// loads from its own folder.
#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "common/Win32SystemLibrary.h"
#include "webapi/PackageSignature.h"

namespace ws {
namespace {

using TOpenAlgorithm = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using TCloseAlgorithm = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using TImportKeyPair = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, BCRYPT_KEY_HANDLE*, PUCHAR,
                                         ULONG, ULONG);
using TDestroyKey = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
using TVerifySignature = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using TCreateHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using THashData = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using TFinishHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using TDestroyHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);

// This is the SHA-256 digest length. It sizes the digest buffer and is the length passed both to
// finishHash and to verifySignature.
constexpr ULONG kDigestBytes = 32;
// This is the length of each P-256 coordinate. cbKey tells CNG that X and Y each take this many
// bytes after the blob header.
constexpr ULONG kCoordinateBytes = 32;

// By the NTSTATUS convention, zero and positive codes report success (informational ones included)
// and negative codes report failure.
bool succeeded(NTSTATUS status) { return status >= 0; }

// Loads bcrypt.dll through TSystemLibrary and resolves each entry point it needs. usable() is
// false if any pointer came back null, and callers check it before calling any of them.
class TBCrypt {
public:
  // Members are initialised in declaration order. library_ is declared above the function
  // pointers, so it is loaded before any find runs. Moving it below them would resolve names from
  // an unloaded library.
  TBCrypt()
      : library_(L"bcrypt.dll"), open(find<TOpenAlgorithm>("BCryptOpenAlgorithmProvider")),
        close(find<TCloseAlgorithm>("BCryptCloseAlgorithmProvider")),
        importKeyPair(find<TImportKeyPair>("BCryptImportKeyPair")), destroyKey(find<TDestroyKey>("BCryptDestroyKey")),
        verifySignature(find<TVerifySignature>("BCryptVerifySignature")),
        createHash(find<TCreateHash>("BCryptCreateHash")), hashData(find<THashData>("BCryptHashData")),
        finishHash(find<TFinishHash>("BCryptFinishHash")), destroyHash(find<TDestroyHash>("BCryptDestroyHash")) {}

  bool usable() const {
    return open && close && importKeyPair && destroyKey && verifySignature && createHash && hashData && finishHash &&
           destroyHash;
  }

private:
  template <class Fn>
  Fn find(const char* name) const {
    return library_.find<Fn>(name);
  }
  TSystemLibrary library_;

public:
  const TOpenAlgorithm open;
  const TCloseAlgorithm close;
  const TImportKeyPair importKeyPair;
  const TDestroyKey destroyKey;
  const TVerifySignature verifySignature;
  const TCreateHash createHash;
  const THashData hashData;
  const TFinishHash finishHash;
  const TDestroyHash destroyHash;
};

// Owns one algorithm-provider handle. A failed open leaves get() null, and the destructor closes
// only a handle that was actually opened.
class TAlgorithm {
public:
  TAlgorithm(const TBCrypt& api, LPCWSTR name) : api_(api) {
    // The handle is reset on failure, so the destructor never closes whatever the failed call may
    // have left in it.
    if (!succeeded(api_.open(&handle_, name, nullptr, 0))) handle_ = nullptr;
  }
  ~TAlgorithm() {
    if (handle_) api_.close(handle_, 0);
  }
  TAlgorithm(const TAlgorithm&) = delete;
  TAlgorithm& operator=(const TAlgorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
  const TBCrypt& api_;
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Hashes the whole message in one hashData call and writes the digest only if every step succeeds.
// Once the hash object has been created, it is destroyed on every path.
bool sha256(const TBCrypt& api, std::span<const std::uint8_t> message, UCHAR (&digest)[kDigestBytes]) {
  TAlgorithm algorithm(api, BCRYPT_SHA256_ALGORITHM);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!algorithm.get() || !succeeded(api.createHash(algorithm.get(), &hash, nullptr, 0, nullptr, 0, 0))) return false;
  // const_cast is needed because the CNG prototype takes a non-const pointer for the input.
  const bool ok =
      succeeded(api.hashData(hash, const_cast<PUCHAR>(message.data()), static_cast<ULONG>(message.size()), 0)) &&
      succeeded(api.finishHash(hash, digest, kDigestBytes, 0));
  api.destroyHash(hash);
  return ok;
}

class TWin32SignatureVerifier final : public ISignatureVerifier {
public:
  // Loads the library anew on each call and asks whether the ECDSA P-256 provider opens. The
  // temporary provider is closed again at once.
  bool available() override {
    TBCrypt api;
    return api.usable() && TAlgorithm(api, BCRYPT_ECDSA_P256_ALGORITHM).get() != nullptr;
  }

  // Works in this order: check the length, hash the message, open ECDSA, build the public-key
  // blob, import it, then check the signature against the digest. Every failure returns false, so
  // a bad signature and an unusable library give the same answer.
  bool verify(const TPublicKey& key, std::span<const std::uint8_t> message,
              std::span<const std::uint8_t> signature) override {
    // A signature of any other length is refused before bcrypt.dll is loaded.
    if (signature.size() != pkgsig::kSignatureBytes) return false;
    TBCrypt api;
    UCHAR digest[kDigestBytes];
    if (!api.usable() || !sha256(api, message, digest)) return false;
    TAlgorithm ecdsa(api, BCRYPT_ECDSA_P256_ALGORITHM);
    if (!ecdsa.get()) return false;
    // BCRYPT_ECCKEY_BLOB: the magic and the coordinate size, then X and Y.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB));
    // The header is written while the blob holds only the header. The insert that follows may
    // reallocate, so this pointer is not used after it.
    auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
    header->dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    header->cbKey = kCoordinateBytes;
    blob.insert(blob.end(), key.point.begin(), key.point.end());
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!succeeded(api.importKeyPair(ecdsa.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle, blob.data(),
                                     static_cast<ULONG>(blob.size()), 0)))
      return false;
    // The signature is copied because verifySignature takes a non-const buffer.
    std::vector<UCHAR> rs(signature.begin(), signature.end());
    // Only a status of exactly zero counts as a match.
    const bool ok = api.verifySignature(handle, nullptr, digest, kDigestBytes, rs.data(),
                                        static_cast<ULONG>(rs.size()), 0) == 0;
    // The imported key is destroyed whatever the outcome. The provider closes afterwards, when
    // ecdsa leaves scope.
    api.destroyKey(handle);
    return ok;
  }
};

}  // namespace

std::unique_ptr<ISignatureVerifier> makePlatformSignatureVerifier() {
  return std::make_unique<TWin32SignatureVerifier>();
}

}  // namespace ws
