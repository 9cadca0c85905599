// The platform's signature verifier on the shared vectors: run natively
// (OpenSSL) and under Wine (CNG), with the same expectations.
#include <gtest/gtest.h>

#include "SignatureVectors.h"

namespace ws::testing {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SignatureVerifier, GivesTheAnswersOfTheVectors) {
  const auto verifier = makePlatformSignatureVerifier();
  ASSERT_TRUE(verifier->available());
  for (const auto& v : signatureVectors())
    EXPECT_EQ(verifier->verify(keyFromHex(v.key), bytesOf(v.message), bytesFromHex(v.signature)), v.valid) << v.name;
}

TEST(SignatureVerifier, OnlyTakesSixtyFourBytes) {
  const auto verifier = makePlatformSignatureVerifier();
  const auto good = signatureVectors().front();
  auto signature = bytesFromHex(good.signature);
  // The DER form OpenSSL writes, and the right bytes with one more or one less.
  std::vector<std::uint8_t> der = {0x30, 0x45, 0x02, 0x20};
  der.insert(der.end(), signature.begin(), signature.begin() + 32);
  der.insert(der.end(), {0x02, 0x21, 0x00});
  der.insert(der.end(), signature.begin() + 32, signature.end());
  auto longer = signature;
  longer.push_back(0);
  const std::vector<std::uint8_t> shorter(signature.begin() + 1, signature.end());
  for (const auto& bytes : {der, longer, shorter, std::vector<std::uint8_t>{}})
    EXPECT_FALSE(verifier->verify(keyFromHex(good.key), bytesOf(good.message), bytes)) << bytes.size();
}

}  // namespace
}  // namespace ws::testing
