#pragma once
// AES block cipher (FIPS-197) for 128-, 192- and 256-bit keys, one block at a
// time. Modes (ECB for the program's constants, CTR for archives) are built by
// the callers.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ws {

using TAESBlock = std::array<std::uint8_t, 16>;

class TAESCipher {
public:
  // keyBytes is 16, 24 or 32; anything else raises EAESError.
  TAESCipher(const std::uint8_t* key, std::size_t keyBytes);

  void encryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;
  void decryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;
  int rounds() const { return rounds_; }

private:
  int rounds_;
  std::array<std::uint32_t, 60> enc_{};
  std::array<std::uint32_t, 60> dec_{};
};

}  // namespace ws
