#include "package/ZipCrypto.h"

#include <array>

namespace ws {
namespace {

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

}  // namespace

TZipCryptoDecryptor::TZipCryptoDecryptor(const std::string& passwordBytes) {
  for (const char ch : passwordBytes) {
    const auto c = static_cast<std::uint8_t>(ch);
    k0_ = kCrc[(k0_ ^ c) & 0xFF] ^ (k0_ >> 8);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = kCrc[(k2_ ^ (k1_ >> 24)) & 0xFF] ^ (k2_ >> 8);
  }
}

bool TZipCryptoDecryptor::acceptHeader(std::uint8_t header[kHeaderSize], std::uint8_t checkByte) {
  decrypt(header, kHeaderSize);
  return header[kHeaderSize - 1] == checkByte;
}

void TZipCryptoDecryptor::decrypt(std::uint8_t* data, std::size_t size) {
  // Keys in locals: the loop is one long dependency chain and the compiler
  // cannot keep members in registers across the stores into `data`.
  std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t t = (k2 | 2) & 0xFFFF;
    const auto c = static_cast<std::uint8_t>(data[i] ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8));
    data[i] = c;
    k0 = kCrc[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = kCrc[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
  }
  k0_ = k0;
  k1_ = k1;
  k2_ = k2;
}

}  // namespace ws
