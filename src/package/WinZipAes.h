#pragma once
// WinZip AES (AE-1, AE-2): PBKDF2-HMAC-SHA1 key derivation with 1000
// iterations, a 2-byte password verifier, AES in WinZip's counter mode (a
// little-endian block counter from 1) and a 10-byte HMAC-SHA1 code over the
// encrypted data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/ElAES.h"
#include "package/Sha1.h"

namespace ws {

class TWinZipAesDecryptor {
public:
  static constexpr std::size_t kVerifierSize = 2;
  static constexpr std::size_t kAuthCodeSize = 10;

  // strength 1, 2, 3: 128-, 192-, 256-bit keys; 0 for any other value.
  static std::size_t saltSize(int strength);

  // Derives the keys from the password and the salt; empty when the password
  // verifier does not match.
  static std::unique_ptr<TWinZipAesDecryptor> create(const std::string& passwordBytes, int strength,
                                                     const std::uint8_t* salt,
                                                     const std::uint8_t verifier[kVerifierSize]);

  void decrypt(std::uint8_t* data, std::size_t size);
  bool authCodeMatches(const std::uint8_t code[kAuthCodeSize]);

private:
  TWinZipAesDecryptor(const std::uint8_t* aesKey, std::size_t keySize, const std::uint8_t* macKey);
  void nextKeyStream();

  TAESCipher cipher_;
  THmacSha1 mac_;
  std::uint8_t counter_[16]{};
  std::uint8_t stream_[16]{};
  std::size_t streamUsed_ = 16;
};

}  // namespace ws
