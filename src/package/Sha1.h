#pragma once
// SHA-1 (FIPS 180-4), HMAC-SHA1 (RFC 2104) and PBKDF2-HMAC-SHA1 (RFC 8018):
// what WinZip AES needs to derive its keys and check an entry's authentication
// code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ws {

using TSha1Digest = std::array<std::uint8_t, 20>;

class TSha1 {
public:
  TSha1() { reset(); }
  void reset();
  void update(const std::uint8_t* data, std::size_t size);
  TSha1Digest finish();

private:
  void compress(const std::uint8_t block[64]);

  std::uint32_t h_[5]{};
  std::uint8_t buffer_[64]{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

class THmacSha1 {
public:
  THmacSha1(const std::uint8_t* key, std::size_t keySize);
  void update(const std::uint8_t* data, std::size_t size) { inner_.update(data, size); }
  TSha1Digest finish();

private:
  TSha1 inner_;
  TSha1 outer_;
};

std::vector<std::uint8_t> pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordSize,
                                         const std::uint8_t* salt, std::size_t saltSize,
                                         unsigned iterations, std::size_t outputSize);

}  // namespace ws
