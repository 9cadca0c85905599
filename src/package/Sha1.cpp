/*
 * Computes SHA-1 digests, HMAC-SHA1 codes and PBKDF2-HMAC-SHA1 keys. TSha1 keeps a partial block
 * in buffer_ and compresses each full 64-byte block into its five-word state. Its finish pads the
 * message, writes out the digest and resets the object. THmacSha1 primes an inner and an outer
 * TSha1 with the padded key when it is built, streams data into the inner one, and chains the
 * inner digest into the outer one at finish. pbkdf2HmacSha1 builds each 20-byte output block from
 * fresh HMAC instances and cuts the last block short.
 */
#include "package/Sha1.h"

#include "common/HashBlocks.h"

#include <algorithm>
#include <cstring>

namespace ws {
namespace {

// The shift s is 1, 5 or 30 at every call here, so neither shift reaches 32, which would be
// undefined.
constexpr std::uint32_t rotl(std::uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// SHA-1 reads its message words big-endian: the bytes 01 02 03 04 give 0x01020304.
std::uint32_t loadBig(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

// Loads the standard's initial hash values and clears the partial block and the byte count; both
// the constructor and finish call it.
void TSha1::reset() {
  h_[0] = 0x67452301;
  h_[1] = 0xEFCDAB89;
  h_[2] = 0x98BADCFE;
  h_[3] = 0x10325476;
  h_[4] = 0xC3D2E1F0;
  buffered_ = 0;
  length_ = 0;
}

// Expands the 16 message words into 80, then runs 80 rounds in four groups of 20, each group with
// its own mixing function and constant, and adds the result into the state.
void TSha1::compress(const std::uint8_t block[64]) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = loadBig(block + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
    // The working values shift down one place, so e must take d before d is overwritten, and so on
    // up to a.
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void TSha1::update(const std::uint8_t* data, std::size_t size) {
  length_ += size;
  feedBlocks(buffer_, buffered_, data, size, [this](const std::uint8_t* block) { compress(block); });
}

TSha1Digest TSha1::finish() {
  // The bit count is taken before padding, because the pad bytes also pass through update and grow
  // length_; a 3-byte message gives 24.
  const std::uint64_t bits = length_ * 8;
  const std::uint8_t pad = 0x80;
  update(&pad, 1);
  const std::uint8_t zero = 0;
  while (buffered_ != 56) update(&zero, 1);
  std::uint8_t tail[8];
  // The bit count is written big-endian: tail[0] holds the top byte.
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(tail, 8);
  TSha1Digest out;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
  // Resets the state, so a later update starts a new message.
  reset();
  return out;
}

THmacSha1::THmacSha1(const std::uint8_t* key, std::size_t keySize) {
  std::uint8_t block[64] = {};
  if (keySize > sizeof block) {
    TSha1 hashed;
    hashed.update(key, keySize);
    const TSha1Digest d = hashed.finish();
    std::memcpy(block, d.data(), d.size());
  } else if (keySize > 0) {
    std::memcpy(block, key, keySize);
  }
  std::uint8_t pad[64];
  // The inner and outer pads are hashed first, so later updates add only the message to inner_.
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  inner_.update(pad, sizeof pad);
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5C;
  outer_.update(pad, sizeof pad);
}

TSha1Digest THmacSha1::finish() {
  const TSha1Digest innerDigest = inner_.finish();
  outer_.update(innerDigest.data(), innerDigest.size());
  return outer_.finish();
}

std::vector<std::uint8_t> pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordSize,
                                         const std::uint8_t* salt, std::size_t saltSize,
                                         unsigned iterations, std::size_t outputSize) {
  std::vector<std::uint8_t> out;
  out.reserve(outputSize);
  for (std::uint32_t blockIndex = 1; out.size() < outputSize; ++blockIndex) {
    const std::uint8_t index[4] = {static_cast<std::uint8_t>(blockIndex >> 24), static_cast<std::uint8_t>(blockIndex >> 16),
                                   static_cast<std::uint8_t>(blockIndex >> 8), static_cast<std::uint8_t>(blockIndex)};
    // The HMAC is rebuilt from the password for every U, because finish resets both of its hashes.
    // With 0 or 1 iterations, the block is U1 alone.
    THmacSha1 first(password, passwordSize);
    first.update(salt, saltSize);
    first.update(index, sizeof index);
    TSha1Digest u = first.finish();
    TSha1Digest t = u;
    for (unsigned i = 1; i < iterations; ++i) {
      THmacSha1 next(password, passwordSize);
      next.update(u.data(), u.size());
      u = next.finish();
      for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    // For 36 bytes of output, block 1 is taken whole and then 16 bytes of block 2.
    const std::size_t take = std::min(t.size(), outputSize - out.size());
    out.insert(out.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

}  // namespace ws
