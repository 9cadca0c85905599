// The pieces of the package signature format: base64, the public keys, the
// signed text and the versions.
#include <gtest/gtest.h>

#include "SignatureVectors.h"
#include "common/TextHelpers.h"

namespace ws::testing {
namespace {

TEST(Base64, RoundTripsAndRefusesWhatIsNotStrict) {
  struct Case { std::string text; std::optional<std::string> decoded; };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},        // padding missing
      {"Zg=", std::nullopt},
      {"Zg===", std::nullopt},
      {"Z===", std::nullopt},
      {"=Zg=", std::nullopt},      // padding first
      {"Zg==Zg==", std::nullopt},  // padding in the middle
      {"Zh==", std::nullopt},      // bits set after the end: another text for "f"
      {"Zm9=", std::nullopt},
      {"Zm9v\n", std::nullopt},    // a line break
      {"Zm 9v", std::nullopt},
      {"Zm9-", std::nullopt},      // the URL alphabet is not this one
      {std::string("Zm\0v", 4), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto decoded = base64Decode(c.text);
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value()) << c.text;
    if (!decoded) continue;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.decoded) << c.text;
    EXPECT_EQ(base64Encode(*decoded), c.text);
  }
}

TEST(PackageKeys, PemAsOpenSslWritesIt) {
  const TPublicKey a = keyFromHex(kKeyA);
  EXPECT_EQ(publicKeyPem(a), kKeyAPem);
  EXPECT_EQ(wideToUtf8(keyId(a)), kKeyAId);
  std::string error;
  const auto one = readPublicKeysPem(kKeyAPem, error);
  ASSERT_TRUE(one) << error;
  EXPECT_EQ(*one, std::vector<TPublicKey>{a});
  // Two keys in one text, with CR LF and text around them, keep their order.
  const TPublicKey b = keyFromHex(kKeyB);
  std::string two = "comment\r\n" + publicKeyPem(b) + publicKeyPem(a);
  const auto both = readPublicKeysPem(two, error);
  ASSERT_TRUE(both) << error;
  EXPECT_EQ(*both, (std::vector<TPublicKey>{b, a}));
}

TEST(PackageKeys, AnythingButP256PublicKeysIsRefused) {
  const std::string body = std::string(kKeyAPem).substr(27, std::string(kKeyAPem).size() - 27 - 25);
  struct Case { std::string text; std::string says; };
  const Case cases[] = {
      {"", "holds no public key"},
      {"just text", "holds no public key"},
      {"-----BEGIN PRIVATE KEY-----\nMIGHAgEA\n-----END PRIVATE KEY-----\n", "private key"},
      {std::string(kKeyAPem) + "-----BEGIN EC PRIVATE KEY-----\n", "private key"},
      {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", "not a public key"},
      {"-----BEGIN PUBLIC KEY-----\n" + body, "without its END line"},
      // Another curve (openssl ecparam -name secp384r1 -genkey | openssl ec -pubout).
      {"-----BEGIN PUBLIC KEY-----\nMHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEWWdj3GjmXipl1IzEciQMgH8JqZaZOvbY\n"
       "o16tAhmBT03wUhySbrld8do8MGR+7vVZhiLJq0jNXYZEPusCRr1Bffqseoe4ev4I\n"
       "HylKexy4FjNQS7vc+keUuTwuaVx0wBMs\n-----END PUBLIC KEY-----\n",
       "not an ECDSA P-256 public key"},
      // P-256 with its point compressed (openssl ec -pubout -conv_form compressed).
      {"-----BEGIN PUBLIC KEY-----\nMDkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDIgACFJTVlz2HiSGDHolxJ/iKslF7ftk6\n"
       "C2dZz97/b+ZV5HU=\n-----END PUBLIC KEY-----\n",
       "not an ECDSA P-256 public key"},
      {"-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n", "not an ECDSA P-256 public key"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(readPublicKeysPem(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
  }
  auto der = publicKeyDer(keyFromHex(kKeyA));
  der[26] = 0x02;  // the point's form byte
  EXPECT_FALSE(publicKeyFromDer(der));
}

TEST(SignedText, OneCanonicalForm) {
  const std::wstring hash(64, L'a');
  EXPECT_EQ(canonicalPackageText(L"velmora_win", L"3.1.0", 1234, hash),
            "websetup-package-v1\nsoft_id=velmora_win\nversion=3.1.0\nsize=1234\nsha256=" + std::string(64, 'a') + "\n");
  EXPECT_EQ(canonicalPackageText(L"\u770b\u56fe", L"1", 0, hash).value().substr(20, 14), "soft_id=\xe7\x9c\x8b\xe5\x9b\xbe");
  struct Case { std::wstring softId, version, sha256; };
  const Case refused[] = {
      {L"", L"1", hash},
      {L"a\nversion=9", L"1", hash},  // a line of its own would make two texts alike
      {L"a\tb", L"1", hash},
      {std::wstring(257, L'a'), L"1", hash},
      {L"a", L"1.0-beta", hash},
      {L"a", L"", hash},
      {L"a", L"1", std::wstring(64, L'A')},  // the text holds the hash in lower case only
      {L"a", L"1", std::wstring(63, L'a')},
  };
  for (const auto& c : refused)
    EXPECT_FALSE(canonicalPackageText(c.softId, c.version, 1, c.sha256)) << wideToUtf8(c.softId + L" " + c.version);
}

TEST(Versions, DottedNumbersComparedPartByPart) {
  struct Case { const wchar_t* a; const wchar_t* b; int order; };
  const Case cases[] = {
      {L"3.1.0", L"3.1.0", 0}, {L"3.1", L"3.1.0.0", 0},  {L"3.10", L"3.9", 1},   {L"3.1.0.12", L"3.1.0.2", 1},
      {L"2", L"10", -1},       {L"03.1", L"3.01", 0},    {L"1.0.1", L"1", 1},    {L"0", L"0.0.1", -1},
      {L"99999999999999999999.1", L"99999999999999999999.0", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << wideToUtf8(c.a) << " " << wideToUtf8(c.b);
    EXPECT_EQ(compareVersions(c.b, c.a), -c.order);
  }
  for (const wchar_t* good : {L"1", L"3.1.0", L"2024.12.01.7"}) EXPECT_TRUE(isDottedVersion(good)) << wideToUtf8(good);
  for (const wchar_t* bad : {L"", L".1", L"1.", L"1..2", L"v1", L"1.0-beta", L"1,0", L" 1", L"\uff11"})
    EXPECT_FALSE(isDottedVersion(bad)) << wideToUtf8(bad);
  EXPECT_FALSE(isDottedVersion(std::wstring(65, L'1')));
}

TEST(SigningKey, TheFirstKeyThatVerifies) {
  const auto verifier = makePlatformSignatureVerifier();
  const auto good = signatureVectors().front();
  const std::vector<TPublicKey> a{keyFromHex(kKeyA)}, ba{keyFromHex(kKeyB), keyFromHex(kKeyA)}, b{keyFromHex(kKeyB)};
  const auto signature = bytesFromHex(good.signature);
  EXPECT_EQ(findSigningKey(a, *verifier, good.message, signature), 0u);
  EXPECT_EQ(findSigningKey(ba, *verifier, good.message, signature), 1u);
  EXPECT_EQ(findSigningKey(b, *verifier, good.message, signature), std::nullopt);
  EXPECT_EQ(findSigningKey({}, *verifier, good.message, signature), std::nullopt);
}

}  // namespace
}  // namespace ws::testing
