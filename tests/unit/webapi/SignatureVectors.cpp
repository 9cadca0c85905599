#include "SignatureVectors.h"

#include <algorithm>

namespace ws::testing {
namespace {

// The text the vectors were made for.
std::string signedText() {
  std::string hash;
  for (int i = 0; i < 32; ++i) hash += "ab";
  return "websetup-package-v1\nsoft_id=velmora_win\nversion=3.1.0\nsize=1234\nsha256=" + hash + "\n";
}
constexpr char kOrder[] = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";  // n of P-256
constexpr char kSigAText[] =
    "5f11195e49d34ea00a6de2acf2817582ae704d62cbd73de5e333deb0c488a820"
    "9649018a0371559e4b5c9cfc404e19ae77b8c82e0bb0b2dde5719902c1f7ed8d";
constexpr char kSigBText[] =
    "6a5cc29827fa123107191c726aa94a2287124f457c023f5527f75edeaf5b7ae1"
    "edfb3466bb7e4135a0e4e0daf9d5cbd9457a9d2f68f8aded4c6148c95b2387da";
constexpr char kSigAOther[] =
    "957fc7544e578786ae97e2026bef808712157e5985a327aaaf771d4b2ef8547d"
    "fae2719424ff1874c2654198cbb82e1cf4f13f5828c5bf946b53a91519b5afa6";
constexpr char kSigAEmpty[] =
    "df50b5d0ec278a7a3e2ce4b7db5c257f07c4c9e83f9707e1de30d15b4187310a"
    "f5a70903391b5f3a2d3a4162822d7049f4bbf63dcc626631a331d940f3c343b1";
// s replaced by n - s: ECDSA takes both, as OpenSSL and CNG do.
constexpr char kSigATextHighS[] =
    "5f11195e49d34ea00a6de2acf2817582ae704d62cbd73de5e333deb0c488a820"
    "69b6fe74fc8eaa62b4a36303bfb1e651452e327f9b66eba70e4831c03a6b37c4";

std::string flipped(std::string hex, std::size_t digit) {
  static const std::string digits = "0123456789abcdef";
  hex[digit] = digits[digits.find(hex[digit]) ^ 1];
  return hex;
}

}  // namespace

std::vector<std::uint8_t> bytesFromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TPublicKey keyFromHex(const std::string& hex) {
  TPublicKey key;
  const auto bytes = bytesFromHex(hex);
  std::copy(bytes.begin(), bytes.end(), key.point.begin());
  return key;
}

std::vector<TSignatureVector> signatureVectors() {
  const std::string ab = signedText();
  return {
      {"good", kKeyA, ab, kSigAText, true},
      {"the second key's own signature", kKeyB, ab, kSigBText, true},
      {"the twin signature with n - s", kKeyA, ab, kSigATextHighS, true},
      {"an empty text", kKeyA, "", kSigAEmpty, true},
      {"another key", kKeyB, ab, kSigAText, false},
      {"a bit of r flipped", kKeyA, ab, flipped(kSigAText, 1), false},
      {"a bit of s flipped", kKeyA, ab, flipped(kSigAText, 127), false},
      {"the text changed", kKeyA, ab.substr(0, ab.size() - 2) + "c\n", kSigAText, false},
      {"another text's signature", kKeyA, ab, kSigAOther, false},
      {"r = 0", kKeyA, ab, std::string(64, '0') + std::string(kSigAText).substr(64), false},
      {"s = 0", kKeyA, ab, std::string(kSigAText).substr(0, 64) + std::string(64, '0'), false},
      {"r = n", kKeyA, ab, kOrder + std::string(kSigAText).substr(64), false},
      {"every bit set", kKeyA, ab, std::string(128, 'f'), false},
      {"a key off the curve", flipped(kKeyA, 127), ab, kSigAText, false},
      {"a key of zeros", std::string(128, '0'), ab, kSigAText, false},
  };
}

}  // namespace ws::testing
