#pragma once
// Packages only the vendor could have made. The vendor signs one text that
// names the product, the version, the size and the SHA-256 of a package with
// an ECDSA P-256 key (SHA-256); the soft_down answer carries the signature
// beside the address, and the program carries the public keys. The packer,
// the reference server and the installer all build the text here, so the
// three cannot mean different things by it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ws {

namespace pkgsig {
// The first line of the signed text; a later format gets another one.
inline constexpr char kTextHeader[] = "websetup-package-v1";
// The public keys inside the program: a resource of type "file" holding them as PEM.
inline constexpr wchar_t kResourceKeys[] = L"packagekeys";
// Two keys let a vendor move to a new key while packages signed with the old one are still served.
inline constexpr std::size_t kMaxKeys = 2;
inline constexpr std::size_t kSignatureBytes = 64;  // r || s, 32 bytes each, big-endian
inline constexpr std::size_t kMaxVersionChars = 64;
inline constexpr std::size_t kMaxSoftIdChars = 256;
inline constexpr char kPemBegin[] = "-----BEGIN PUBLIC KEY-----";
inline constexpr char kPemEnd[] = "-----END PUBLIC KEY-----";
}  // namespace pkgsig

// An ECDSA P-256 public key: the point's X and Y, 32 bytes each, big-endian.
struct TPublicKey {
  std::array<std::uint8_t, 64> point{};
  bool operator==(const TPublicKey&) const = default;
};

class ISignatureVerifier {
public:
  virtual ~ISignatureVerifier() = default;
  // ECDSA P-256 over the SHA-256 of `message`; `signature` is r || s. False
  // for a signature that does not verify, and for a key the library refuses.
  virtual bool verify(const TPublicKey& key, std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t> signature) = 0;
  // False when this system cannot verify at all (Windows XP has no CNG).
  virtual bool available() { return true; }
};

// The system's own verifier: BCrypt on Windows, OpenSSL's libcrypto on the native build.
std::unique_ptr<ISignatureVerifier> makePlatformSignatureVerifier();

// The signed text, UTF-8, every line ended by "\n":
//   websetup-package-v1 / soft_id=<id> / version=<v> / size=<bytes> / sha256=<64 lower-case hex>
// Nothing when a value cannot stand in it unambiguously: a soft id that is
// empty, too long or holds a control character, a version that is not dotted
// numbers, a hash that is not 64 lower-case hexadecimal digits.
std::optional<std::string> canonicalPackageText(const std::wstring& softId, const std::wstring& version,
                                               std::uint64_t size, const std::wstring& sha256);

// RFC 4648 base64 with padding and without line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// The strict reading of the same: nothing for a length that is not a
// multiple of 4, a character outside the alphabet, misplaced padding, or
// bits set past the end of the data.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// The key as SubjectPublicKeyInfo (DER, 91 bytes), as `openssl pkey -pubin -outform DER` writes it.
std::vector<std::uint8_t> publicKeyDer(const TPublicKey& key);
// Only a P-256 key with its point uncompressed; nothing for any other key.
std::optional<TPublicKey> publicKeyFromDer(std::span<const std::uint8_t> der);
std::string publicKeyPem(const TPublicKey& key);
// Every "PUBLIC KEY" block of a PEM text, in order. Nothing, with the reason
// in `error`, when there is none or a block is not a P-256 key.
std::optional<std::vector<TPublicKey>> readPublicKeysPem(std::string_view text, std::string& error);
// 16 hexadecimal digits naming the key: the start of the SHA-256 of its DER.
std::wstring keyId(const TPublicKey& key);

// Dotted decimal numbers, such as "3.1.0.12": at most kMaxVersionChars.
bool isDottedVersion(const std::wstring& text);
// Part by part as numbers, a missing part counting as 0 ("3.1" = "3.1.0",
// "3.10" > "3.9"); negative, 0 or positive. Both must be dotted versions.
int compareVersions(const std::wstring& a, const std::wstring& b);

// The index of the first key under which `signature` (r || s) verifies `text`.
std::optional<std::size_t> findSigningKey(const std::vector<TPublicKey>& keys, ISignatureVerifier& verifier,
                                          const std::string& text, std::span<const std::uint8_t> signature);

}  // namespace ws
