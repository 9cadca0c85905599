#pragma once
// SHA-256 (FIPS 180-4), fed in pieces as data arrives: the package is checked
// while it is written, without reading it back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ws {

using TSha256Digest = std::array<std::uint8_t, 32>;

class TSha256 {
public:
  TSha256() { reset(); }
  void reset();
  void update(const std::uint8_t* data, std::size_t size);
  // The digest of everything fed since the last reset; the state is reset afterwards.
  TSha256Digest finish();

private:
  void compress(const std::uint8_t block[64]);

  std::uint32_t h_[8]{};
  std::uint8_t buffer_[64]{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// 64 lower-case hexadecimal digits.
std::wstring toHex(const TSha256Digest& digest);

}  // namespace ws
