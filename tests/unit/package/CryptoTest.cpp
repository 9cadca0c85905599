/*
 * Checks the package's hashing and decryption code against published vectors and against itself.
 * SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 are compared with known hex digests, SHA-1 fed both whole
 * and in uneven pieces. ZipCrypto decryption is checked to give the same bytes whether one stream
 * is split across calls, or several streams are decrypted together with decryptTogether. The
 * WinZip AES decryptor's salt size is checked for each strength value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/Sha1.h"
#include "package/WinZipAes.h"
#include "package/ZipCrypto.h"

namespace ws {
namespace {

// Two lower-case hex digits per byte, high nibble first: 0xAB gives "ab", so a 20-byte digest
// becomes 40 characters.
std::string toHex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Views the string's characters as unsigned bytes without copying, for the byte-pointer APIs.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Feeds the message in chunks of piece bytes, the last one shorter: 10 bytes in pieces of 7 go as
// 7 and 3. An empty message makes no update call, so finish alone must give the empty-input
// digest.
std::string sha1Hex(const std::string& message, std::size_t piece) {
  TSha1 sha;
  for (std::size_t i = 0; i < message.size(); i += piece) sha.update(bytes(message) + i, std::min(piece, message.size() - i));
  const auto d = sha.finish();
  return toHex(d.data(), d.size());
}

// FIPS 180 examples, fed whole and in odd pieces (the block buffering).
TEST(Sha1, PublishedVectors) {
  const struct { std::string message; const char* digest; } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    // A piece longer than the message gives a single update with everything.
    EXPECT_EQ(sha1Hex(c.message, c.message.size() + 1), c.digest);
    // Pieces of 7 never line up with SHA-1's 64-byte blocks, so the hasher has to carry partial
    // blocks between calls; the million-byte case takes 142858 calls.
    EXPECT_EQ(sha1Hex(c.message, 7), c.digest);
  }
}

// RFC 2202 test cases 1, 2 and 6 (key longer than a block).
TEST(HmacSha1, Rfc2202Vectors) {
  const struct { std::string key, data; const char* mac; } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const auto& c : cases) {
    // The 80-byte key of the last case is longer than the 64-byte block, so the MAC has to hash
    // the key first.
    THmacSha1 mac(bytes(c.key), c.key.size());
    mac.update(bytes(c.data), c.data.size());
    const auto d = mac.finish();
    EXPECT_EQ(toHex(d.data(), d.size()), c.mac);
  }
}

// RFC 6070, with an output longer than one SHA-1 block.
TEST(Pbkdf2HmacSha1, Rfc6070Vectors) {
  // The last case asks for 25 bytes, more than one 20-byte SHA-1 output, so a second block has to
  // be derived and cut short.
  const struct { std::string password, salt; unsigned iterations; std::size_t size; const char* key; } cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const auto& c : cases) {
    const auto key = pbkdf2HmacSha1(bytes(c.password), c.password.size(), bytes(c.salt), c.salt.size(), c.iterations, c.size);
    EXPECT_EQ(toHex(key.data(), key.size()), c.key);
  }
}

// Decryption continues where the header left the keys: splitting the data
// into pieces must not change the plain text.
TEST(ZipCrypto, PieceWiseDecryptionMatchesWhole) {
  std::vector<std::uint8_t> data(1000);
  // Bytes 0, 7, 14, ... wrapping modulo 256, so the input is not uniform.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  auto whole = data;
  TZipCryptoDecryptor a("415263");
  a.decrypt(whole.data(), whole.size());
  TZipCryptoDecryptor b("415263");
  // A split at 13 makes the second call continue from whatever key state the first call left.
  b.decrypt(data.data(), 13);
  b.decrypt(data.data() + 13, data.size() - 13);
  EXPECT_EQ(data, whole);
}

// Streams of different lengths and passwords, some empty, decrypted together
// and then once more: the same bytes and keys as each on its own.
TEST(ZipCrypto, DecryptionTogetherMatchesEachAlone) {
  // Unequal lengths, including 0 and a single byte, so the streams run out at different points
  // inside decryptTogether.
  const std::size_t sizes[] = {1000, 0, 37, 1000, 999, 5, 640, 1};
  constexpr std::size_t n = std::size(sizes);
  std::vector<std::vector<std::uint8_t>> together(n), alone(n);
  std::vector<TZipCryptoDecryptor> joint, single;
  for (std::size_t j = 0; j < n; ++j) {
    together[j].resize(sizes[j]);
    for (std::size_t i = 0; i < sizes[j]; ++i) together[j][i] = static_cast<std::uint8_t>(i * 7 + j);
    alone[j] = together[j];
    // Each stream has its own password, and the twin decryptors start from identical keys.
    joint.emplace_back("pw" + std::to_string(j));
    single.emplace_back("pw" + std::to_string(j));
  }
  // The second round starts from the keys the first round left, so it checks that decryptTogether
  // advanced every decryptor exactly as much as the single calls did.
  for (int round = 0; round < 2; ++round) {
    std::vector<TZipCryptoDecryptor*> decryptors;
    std::vector<std::uint8_t*> data;
    for (std::size_t j = 0; j < n; ++j) {
      decryptors.push_back(&joint[j]);
      data.push_back(together[j].data());
      single[j].decrypt(alone[j].data(), sizes[j]);
    }
    // Parallel arrays of decryptors, buffers and sizes, n streams, each decrypted in place.
    TZipCryptoDecryptor::decryptTogether(decryptors.data(), data.data(), sizes, n);
    EXPECT_EQ(together, alone) << "round " << round;
  }
}

TEST(WinZipAes, SaltSizesPerStrength) {
  // Strengths 1 to 3 give 8, 12 and 16 salt bytes; the value 4 gives 0.
  EXPECT_EQ(TWinZipAesDecryptor::saltSize(1), 8u);
  EXPECT_EQ(TWinZipAesDecryptor::saltSize(2), 12u);
  EXPECT_EQ(TWinZipAesDecryptor::saltSize(3), 16u);
  EXPECT_EQ(TWinZipAesDecryptor::saltSize(4), 0u);
}

}  // namespace
}  // namespace ws
