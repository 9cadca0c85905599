#pragma once
// Traditional PKWARE encryption: three 32-bit keys initialised from the
// password, a 12-byte header in front of the data whose last byte checks the
// password.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ws {

class TZipCryptoDecryptor {
public:
  static constexpr std::size_t kHeaderSize = 12;

  explicit TZipCryptoDecryptor(const std::string& passwordBytes);
  // Decrypts the 12-byte header in place and compares its last byte with the
  // check byte (the CRC's high byte, or the time's when a descriptor follows).
  bool acceptHeader(std::uint8_t header[kHeaderSize], std::uint8_t checkByte);
  void decrypt(std::uint8_t* data, std::size_t size);

  static constexpr std::size_t kMaxTogether = 4;
  // Decrypts the data of several entries at once, kMaxTogether at a time.
  // Each byte waits for the keys the byte before it left, a chain of some
  // twenty cycles; the chains of different entries side by side keep the
  // processor busy, for about four times the throughput of one chain.
  static void decryptTogether(TZipCryptoDecryptor* const* decryptors, std::uint8_t* const* data,
                              const std::size_t* sizes, std::size_t count);

private:
  std::uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

}  // namespace ws
