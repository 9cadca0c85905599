/*
 * Builds and checks the parts of package signing: the signed text, strict base64, the fixed P-256
 * SubjectPublicKeyInfo form of a key, PEM reading and writing, dotted versions, and the search for
 * the key a signature verifies under. A key travels as its 64 point bytes. publicKeyDer puts the
 * fixed prefix before them, and publicKeyFromDer accepts only that exact prefix and length, so PEM
 * text, DER and key ids all go through one layout. Verification itself is left to an
 * ISignatureVerifier.
 */
#include "webapi/PackageSignature.h"

#include <algorithm>
#include <cstring>

#include "common/Sha256.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// SubjectPublicKeyInfo of an id-ecPublicKey on prime256v1, up to the point's
// X and Y: SEQUENCE { SEQUENCE { OID 1.2.840.10045.2.1, OID 1.2.840.10045.3.1.7 },
// BIT STRING { 0x04 (uncompressed) ...
constexpr std::uint8_t kSpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                        0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01,
                                        0x07, 0x03, 0x42, 0x00, 0x04};
constexpr std::size_t kPemLineChars = 64;

// strchr also matches the terminator, so '\0' is excluded by hand; '=' is not in the alphabet and
// gives -1.
int alphabetIndex(char c) {
  const char* at = std::strchr(kAlphabet, c);
  return c != '\0' && at ? static_cast<int>(at - kAlphabet) : -1;
}

// An empty part is false, so "3.", ".1" and "3..1" are not versions.
bool isDigits(std::wstring_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

bool isLowerHex(const std::wstring& text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

// Splits at every dot and keeps empty parts: "3.1" gives "3" and "1", and "" gives one empty part.
std::vector<std::wstring_view> dottedParts(const std::wstring& text) {
  std::vector<std::wstring_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find(L'.', start);
    parts.emplace_back(std::wstring_view(text).substr(start, dot == std::wstring::npos ? dot : dot - start));
    if (dot == std::wstring::npos) return parts;
    start = dot + 1;
  }
}

// "007" gives "7" and "000" gives empty, so an all-zero part compares equal to "0".
std::wstring_view withoutLeadingZeros(std::wstring_view part) {
  const std::size_t first = part.find_first_not_of(L'0');
  return first == std::wstring_view::npos ? std::wstring_view() : part.substr(first);
}

// Compares digit strings without converting them, so parts of any length work. Once zeros are
// dropped, the longer string is larger ("10" beats "9"), and strings of equal length compare
// character by character.
int compareNumbers(std::wstring_view a, std::wstring_view b) {
  a = withoutLeadingZeros(a);
  b = withoutLeadingZeros(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Strips PEM line breaks and indentation before the strict base64 decode.
std::string withoutSpace(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

std::optional<std::string> canonicalPackageText(const std::wstring& softId, const std::wstring& version,
                                               std::uint64_t size, const std::wstring& sha256) {
  // Control characters are refused so that a soft id cannot add a line such as "\nversion=..." to
  // the text.
  const bool softIdUsable =
      !softId.empty() && softId.size() <= pkgsig::kMaxSoftIdChars &&
      std::none_of(softId.begin(), softId.end(), [](wchar_t c) { return c < 0x20 || c == 0x7f; });
  if (!softIdUsable || !isDottedVersion(version) || !isLowerHex(sha256, 64)) return std::nullopt;
  return std::string(pkgsig::kTextHeader) + "\nsoft_id=" + wideToUtf8(softId) + "\nversion=" + wideToUtf8(version) +
         "\nsize=" + std::to_string(size) + "\nsha256=" + wideToUtf8(sha256) + "\n";
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    // Positions past the n input bytes become '='. Example: the byte 0x4d gives group 0x4d0000 and
    // indexes 19 and 16, so "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding is counted only in the final group, and its positions shift in zero bits.
    const std::size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      if (k >= 4 - padding) {
        group <<= 6;
        continue;
      }
      const int v = alphabetIndex(text[i + k]);
      if (v < 0) return std::nullopt;  // also a "=" anywhere but at the very end
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    // Bits the padding leaves over must be zero, or two texts would mean the same bytes.
    if ((padding == 1 && (group & 0xff)) || (padding == 2 && (group & 0xffff))) return std::nullopt;
    // Example: "TQ==" has padding 2 and group 0x4d0000, and yields the one byte 0x4d; "TR=="
    // leaves 0x1000 set in the low bits and is refused.
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::vector<std::uint8_t> publicKeyDer(const TPublicKey& key) {
  std::vector<std::uint8_t> der(std::begin(kSpkiPrefix), std::end(kSpkiPrefix));
  der.insert(der.end(), key.point.begin(), key.point.end());
  return der;
}

std::optional<TPublicKey> publicKeyFromDer(std::span<const std::uint8_t> der) {
  if (der.size() != sizeof kSpkiPrefix + 64 || !std::equal(std::begin(kSpkiPrefix), std::end(kSpkiPrefix), der.begin()))
    return std::nullopt;
  TPublicKey key;
  std::copy(der.begin() + sizeof kSpkiPrefix, der.end(), key.point.begin());
  return key;
}

std::string publicKeyPem(const TPublicKey& key) {
  const std::string body = base64Encode(publicKeyDer(key));
  std::string pem = std::string(pkgsig::kPemBegin) + "\n";
  // A key's 91 DER bytes give 124 base64 characters, written as one line of 64 and one of 60.
  for (std::size_t i = 0; i < body.size(); i += kPemLineChars) pem += body.substr(i, kPemLineChars) + "\n";
  return pem + pkgsig::kPemEnd + "\n";
}

std::optional<std::vector<TPublicKey>> readPublicKeysPem(std::string_view text, std::string& error) {
  // A private key has no business in a program every user downloads.
  if (text.find("PRIVATE KEY") != std::string_view::npos) {
    error = "holds a private key; give the public key (the .pub file)";
    return std::nullopt;
  }
  std::vector<TPublicKey> keys;
  std::size_t at = 0;
  // Any BEGIN line is searched for, so a block of another type is found and refused instead of
  // skipped.
  while ((at = text.find("-----BEGIN ", at)) != std::string_view::npos) {
    if (text.compare(at, std::strlen(pkgsig::kPemBegin), pkgsig::kPemBegin) != 0) {
      error = "holds a PEM block that is not a public key";
      return std::nullopt;
    }
    const std::size_t body = at + std::strlen(pkgsig::kPemBegin);
    const std::size_t end = text.find(pkgsig::kPemEnd, body);
    if (end == std::string_view::npos) {
      error = "a public key without its END line";
      return std::nullopt;
    }
    const auto der = base64Decode(withoutSpace(text.substr(body, end - body)));
    const auto key = der ? publicKeyFromDer(*der) : std::nullopt;
    if (!key) {
      error = "not an ECDSA P-256 public key (make one with setup-pack keygen)";
      return std::nullopt;
    }
    keys.push_back(*key);
    // The search continues after this END line, so the next pass cannot find this block again.
    at = end + std::strlen(pkgsig::kPemEnd);
  }
  if (keys.empty()) {
    error = "holds no public key (\"" + std::string(pkgsig::kPemBegin) + "\")";
    return std::nullopt;
  }
  return keys;
}

std::wstring keyId(const TPublicKey& key) {
  const auto der = publicKeyDer(key);
  TSha256 hash;
  hash.update(der.data(), der.size());
  // The id is the first 16 hex digits of the hash of the DER form, the same bytes publicKeyFromDer
  // accepts.
  return toHex(hash.finish()).substr(0, 16);
}

bool isDottedVersion(const std::wstring& text) {
  if (text.empty() || text.size() > pkgsig::kMaxVersionChars) return false;
  const auto parts = dottedParts(text);
  return std::all_of(parts.begin(), parts.end(), isDigits);
}

int compareVersions(const std::wstring& a, const std::wstring& b) {
  const auto left = dottedParts(a), right = dottedParts(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    // A missing part counts as "0", so "3.1" against "3.1.0" compares "0" with "0" at the third
    // part and ends at 0.
    const int c = compareNumbers(i < left.size() ? left[i] : L"0", i < right.size() ? right[i] : L"0");
    if (c != 0) return c;
  }
  return 0;
}

std::optional<std::size_t> findSigningKey(const std::vector<TPublicKey>& keys, ISignatureVerifier& verifier,
                                          const std::string& text, std::span<const std::uint8_t> signature) {
  // A signature of the wrong length can never verify, so no key is tried.
  if (signature.size() != pkgsig::kSignatureBytes) return std::nullopt;
  const std::span<const std::uint8_t> message(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // Keys are tried in order and the first that verifies wins, so the index names which of the
  // program's keys signed.
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (verifier.verify(keys[i], message, signature)) return i;
  return std::nullopt;
}

}  // namespace ws
