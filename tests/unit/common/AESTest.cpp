/*
 * Checks the block cipher in both directions on known triples for 128-, 192- and 256-bit keys, and
 * checks that other key sizes are refused. It then checks the hex text form of enciphered
 * constants: `encipherConstant` and `decodeConstant` round-trip, `decryptHexText` keeps the
 * padding, the key is cut or zero-filled to sixteen, and malformed input decodes to an empty
 * string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AES.h"
#include "common/AppError.h"
#include "common/ElAES.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// Takes two hex digits per byte. It relies on an even-length string of valid hex, as every string
// here is.
std::vector<std::uint8_t> hex(const std::string& h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

struct Vector { const char* key; const char* plain; const char* cipher; };

// FIPS-197 appendix C.
TEST(ElAES, Fips197Vectors) {
  const Vector vectors[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
      // Appendix B
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& v : vectors) {
    const auto key = hex(v.key), plain = hex(v.plain), cipher = hex(v.cipher);
    // The key length picks the variant: the vectors give 16, 24 and 32 bytes.
    const TAESCipher aes(key.data(), key.size());
    std::uint8_t out[16];
    aes.encryptBlock(plain.data(), out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16), cipher) << v.key;
    // `out` is reused; decryption must give back the original plaintext.
    aes.decryptBlock(cipher.data(), out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16), plain) << v.key;
  }
}

TEST(ElAES, RejectsOtherKeySizes) {
  const std::uint8_t key[20] = {};
  // 20 bytes matches none of the three accepted sizes.
  EXPECT_THROW(TAESCipher(key, 20), EAESError);
}

TEST(Decoder, RoundTripOfConstants) {
  // Lengths of 11, 1, 16 and 32 characters cover text shorter than, equal to and longer than one
  // block.
  for (const wchar_t* plain : {L"velmora_win", L"a", L"exactly16chars!!", L"longer than one block of sixteen"}) {
    const std::wstring hexText = encipherConstant(plain, kConstantKey);
    EXPECT_EQ(decodeConstant(hexText), plain);
  }
  // The program's constants are one length field and exactly one block.
  EXPECT_EQ(encipherConstant(L"velmora_win", kConstantKey).size(), 40u);
}

TEST(Decoder, UntrimmedTextKeepsPadding) {
  // Without trimming, the result is 16 characters: `"ab"` followed by NUL padding.
  const std::wstring plain = decryptHexText(encipherConstant(L"ab", L"7"), L"7");
  ASSERT_EQ(plain.size(), 16u);
  EXPECT_EQ(plain.substr(0, 2), L"ab");
  EXPECT_EQ(plain[2], L'\0');
}

TEST(Decoder, KeyIsCutAndZeroFilled) {
  // One character gives that byte and fifteen zeros; sixteen or more are cut.
  const std::wstring longKey = L"0123456789ABCDEFxyz";
  // The first sixteen characters of `longKey` equal the enciphering key, so the extra `"xyz"` is
  // dropped and the text comes back.
  EXPECT_EQ(trimControl(decryptHexText(encipherConstant(L"hello", L"0123456789ABCDEF"), longKey)), L"hello");
  // Key "7" deciphered with key "7\0" is the same key.
  EXPECT_EQ(trimControl(decryptHexText(encipherConstant(L"hi", L"7"), std::wstring(L"7\0", 2))), L"hi");
  // One different key character changes the whole key, so the decoded text does not match.
  EXPECT_NE(trimControl(decryptHexText(encipherConstant(L"hi", L"7"), L"8")), L"hi");
}

TEST(Decoder, FailuresGiveEmptyText) {
  const std::wstring good = encipherConstant(L"velmora", kConstantKey);
  const std::wstring cases[] = {
      L"",                           // nothing
      L"0000",                       // fewer than four bytes
      L"05000000",                   // length field alone
      L"050000000011223344556677",   // a length field and half a block
      good.substr(0, good.size() - 1),  // odd digit count
      L"05000000" + std::wstring(32, L'g'),   // not hex
  };
  // Narrowing to `std::string` for the failure message works because every case is ASCII.
  for (const auto& c : cases) EXPECT_EQ(decryptHexText(c, kConstantKey), L"") << std::string(c.begin(), c.end());
}

}  // namespace
}  // namespace ws
