/*
 * Decrypts and authenticates WinZip AES entries. create derives the AES key, the HMAC key and the
 * password verifier in one PBKDF2 run, and it refuses a wrong password before any data is read.
 * decrypt then feeds each chunk to the HMAC and XORs it with the counter-mode key stream.
 * authCodeMatches finishes the HMAC, so it belongs after the last decrypt.
 */
#include "package/WinZipAes.h"

#include <cstring>

namespace ws {
namespace {

constexpr unsigned kIterations = 1000;

// Strength 1 gives 16 key bytes, 2 gives 24 and 3 gives 32; the salt is half of that.
std::size_t keySize(int strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * static_cast<std::size_t>(strength) : 0; }

}  // namespace

std::size_t TWinZipAesDecryptor::saltSize(int strength) { return keySize(strength) / 2; }

std::unique_ptr<TWinZipAesDecryptor> TWinZipAesDecryptor::create(const std::string& passwordBytes, int strength,
                                                                 const std::uint8_t* salt,
                                                                 const std::uint8_t verifier[kVerifierSize]) {
  const std::size_t keyBytes = keySize(strength);
  if (keyBytes == 0) return nullptr;
  // The derived bytes run AES key, HMAC key, verifier; for strength 3 that is 32 + 32 + 2 = 66
  // bytes.
  const auto derived = pbkdf2HmacSha1(reinterpret_cast<const std::uint8_t*>(passwordBytes.data()), passwordBytes.size(),
                                      salt, saltSize(strength), kIterations, 2 * keyBytes + kVerifierSize);
  if (std::memcmp(derived.data() + 2 * keyBytes, verifier, kVerifierSize) != 0) return nullptr;
  return std::unique_ptr<TWinZipAesDecryptor>(new TWinZipAesDecryptor(derived.data(), keyBytes, derived.data() + keyBytes));
}

TWinZipAesDecryptor::TWinZipAesDecryptor(const std::uint8_t* aesKey, std::size_t keyBytes, const std::uint8_t* macKey)
    : cipher_(aesKey, keyBytes), mac_(macKey, keyBytes) {}

void TWinZipAesDecryptor::nextKeyStream() {
  // Increments the 16-byte counter little-endian, carrying into the next byte only when a byte
  // wraps to 0. Because streamUsed_ starts at 16, the first block uses counter 1.
  for (auto& b : counter_)
    if (++b != 0) break;
  cipher_.encryptBlock(counter_, stream_);
  streamUsed_ = 0;
}

void TWinZipAesDecryptor::decrypt(std::uint8_t* data, std::size_t size) {
  // The MAC covers the data while it is still encrypted.
  mac_.update(data, size);
  for (std::size_t i = 0; i < size; ++i) {
    if (streamUsed_ == sizeof stream_) nextKeyStream();
    data[i] ^= stream_[streamUsed_++];
  }
}

bool TWinZipAesDecryptor::authCodeMatches(const std::uint8_t code[kAuthCodeSize]) {
  const TSha1Digest digest = mac_.finish();
  return std::memcmp(digest.data(), code, kAuthCodeSize) == 0;
}

}  // namespace ws
