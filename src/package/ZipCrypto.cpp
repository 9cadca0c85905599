/*
 * Decrypts the traditional zip stream cipher, whose three 32-bit keys are updated by every
 * plaintext byte. The constructor folds the password bytes into the keys. acceptHeader decrypts
 * the encryption header and compares its last byte with a check byte, and decrypt continues from
 * the same key state over the entry's data. decryptTogether runs several decryptors at once, one
 * byte of each in turn, and stores each one's final keys back in it.
 */
#include "package/ZipCrypto.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ws {
namespace {

// Builds the reflected CRC-32 table at compile time. Each entry is its index shifted through eight
// bits, XORing in the polynomial whenever a 1 bit falls out.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr auto kCrc = makeCrcTable();

struct TKeys {
  std::uint32_t k0, k1, k2;
};

// The key-stream byte comes from the low 16 bits of k2 with bit 1 forced on. The decrypted byte,
// not the input, then updates the keys, so bytes must be decrypted strictly in order.
inline std::uint8_t decryptByte(TKeys& k, std::uint8_t in) {
  const std::uint32_t t = (k.k2 | 2) & 0xFFFF;
  const auto c = static_cast<std::uint8_t>(in ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8));
  k.k0 = kCrc[(k.k0 ^ c) & 0xFF] ^ (k.k0 >> 8);
  k.k1 = (k.k1 + (k.k0 & 0xFF)) * 134775813u + 1;
  k.k2 = kCrc[(k.k2 ^ (k.k1 >> 24)) & 0xFF] ^ (k.k2 >> 8);
  return c;
}

// `size` bytes of each of N streams, one byte of every stream in turn.
template <std::size_t N>
void lockstep(TKeys* keys, std::uint8_t** data, std::size_t size) {
  // Works on copies of the keys and writes them back, so each stream's keys move forward by
  // exactly size bytes.
  TKeys k[N];
  for (std::size_t j = 0; j < N; ++j) k[j] = keys[j];
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t j = 0; j < N; ++j) data[j][i] = decryptByte(k[j], data[j][i]);
  for (std::size_t j = 0; j < N; ++j) keys[j] = k[j];
}

// Picks lockstep<n> at run time by folding over 1 to kMaxTogether; an n of 0 or beyond that range
// runs nothing.
template <std::size_t... N>
void lockstepOf(std::size_t n, TKeys* keys, std::uint8_t** data, std::size_t size, std::index_sequence<N...>) {
  ((n == N + 1 ? lockstep<N + 1>(keys, data, size) : void()), ...);
}

}  // namespace

// Each password byte updates the keys the same way a decrypted byte does in decryptByte.
TZipCryptoDecryptor::TZipCryptoDecryptor(const std::string& passwordBytes) {
  for (const char ch : passwordBytes) {
    const auto c = static_cast<std::uint8_t>(ch);
    k0_ = kCrc[(k0_ ^ c) & 0xFF] ^ (k0_ >> 8);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = kCrc[(k2_ ^ (k1_ >> 24)) & 0xFF] ^ (k2_ >> 8);
  }
}

// The header is decrypted in place, and the keys move past it whether or not the check byte
// matches.
bool TZipCryptoDecryptor::acceptHeader(std::uint8_t header[kHeaderSize], std::uint8_t checkByte) {
  decrypt(header, kHeaderSize);
  return header[kHeaderSize - 1] == checkByte;
}

void TZipCryptoDecryptor::decrypt(std::uint8_t* data, std::size_t size) {
  // A single decryptor goes through the batched path with a count of 1.
  TZipCryptoDecryptor* self = this;
  decryptTogether(&self, &data, &size, 1);
}

void TZipCryptoDecryptor::decryptTogether(TZipCryptoDecryptor* const* decryptors, std::uint8_t* const* data,
                                          const std::size_t* sizes, std::size_t count) {
  // Any count above kMaxTogether is handled kMaxTogether at a time by recursion, which leaves at
  // most kMaxTogether for the rest of this call.
  for (; count > kMaxTogether; count -= kMaxTogether, decryptors += kMaxTogether, data += kMaxTogether,
                               sizes += kMaxTogether)
    decryptTogether(decryptors, data, sizes, kMaxTogether);
  // Keys in locals: the compiler cannot keep members in registers across the
  // stores into the data.
  TKeys keys[kMaxTogether];
  std::uint8_t* at[kMaxTogether];
  std::size_t left[kMaxTogether];
  std::size_t owner[kMaxTogether];
  std::size_t active = 0;
  for (std::size_t j = 0; j < count; ++j) {
    // Empty streams are dropped here, and their decryptors' keys stay as they were.
    if (sizes[j] == 0) continue;
    keys[active] = {decryptors[j]->k0_, decryptors[j]->k1_, decryptors[j]->k2_};
    at[active] = data[j];
    left[active] = sizes[j];
    owner[active++] = j;
  }
  while (active > 0) {
    // All streams together as far as the shortest goes, then without it.
    const std::size_t step = *std::min_element(left, left + active);
    lockstepOf(active, keys, at, step, std::make_index_sequence<kMaxTogether>());
    // Walking downward lets a finished stream's slot take the last active entry, which has already
    // been advanced, so no entry is skipped or advanced twice. The finished stream's keys go back
    // to its own decryptor first.
    for (std::size_t j = active; j-- > 0;) {
      at[j] += step;
      left[j] -= step;
      if (left[j] > 0) continue;
      TZipCryptoDecryptor& d = *decryptors[owner[j]];
      d.k0_ = keys[j].k0;
      d.k1_ = keys[j].k1;
      d.k2_ = keys[j].k2;
      --active;
      keys[j] = keys[active];
      at[j] = at[active];
      left[j] = left[active];
      owner[j] = owner[active];
    }
  }
}

}  // namespace ws
