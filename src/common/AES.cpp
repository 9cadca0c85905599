/*
 * Turns upper-case hex text into plain text and back, using AES-128 in ECB mode over a 4-byte
 * length prefix. Decoding runs hex to bytes, then decrypts block by block, then converts from ANSI
 * to wide text. decryptHexText swallows any error on that path and returns empty text, and
 * decodeConstant trims what it gets. encipherConstant runs the reverse path: it writes the length,
 * zero-pads the last block and emits upper-case hex, the only form hexDigit accepts.
 */
#include "common/AES.h"

#include <array>
#include <vector>

#include "common/AnsiCodePage.h"
#include "common/AppError.h"
#include "common/ElAES.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// The key is always 16 bytes, so TAESCipher always gets AES-128. The key text is converted to ANSI
// and copied up to 16 bytes. A 3-byte text gives those 3 bytes and 13 zeros, and a longer text is
// cut off.
std::array<std::uint8_t, 16> cipherKey(const std::wstring& keyText) {
  std::array<std::uint8_t, 16> key{};
  const std::string bytes = wideToAnsi(keyText);
  for (std::size_t i = 0; i < bytes.size() && i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(bytes[i]);
  return key;
}

// Only upper-case digits are accepted. A lower-case 'a' throws, and decryptHexText turns that into
// empty text.
int hexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  throw EAppError(L"Invalid hex digit");
}

std::vector<std::uint8_t> hexToBytes(const std::wstring& hex) {
  if (hex.size() % 2 != 0) throw EAppError(L"Odd number of hex digits");
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // The first digit of each pair is the high nibble: "4F" gives 16*4+15 = 79.
    out.push_back(static_cast<std::uint8_t>(16 * hexDigit(hex[i]) + hexDigit(hex[i + 1])));
  }
  return out;
}

std::wstring decryptOrThrow(const std::wstring& hexText, const std::wstring& keyText) {
  const auto key = cipherKey(keyText);
  const std::vector<std::uint8_t> bytes = hexToBytes(hexText);
  constexpr std::size_t kLengthField = 4;
  // Fewer than 4 bytes (under 8 hex digits) throws, while exactly 4 bytes gives empty text.
  if (bytes.size() < kLengthField) throw EAppError(L"Cipher text too short");
  // The length field's value is not used here: the result is every decrypted block, zero padding
  // included.
  const std::size_t cipherBytes = bytes.size() - kLengthField;
  if (cipherBytes == 0) return {};
  // For example, 20 bytes leave 16, which is one block; 21 bytes leave 17 and throw.
  if (cipherBytes % 16 != 0) throw EAESError(L"Invalid buffer size for decryption");
  const TAESCipher aes(key.data(), key.size());
  std::vector<std::uint8_t> plain(cipherBytes);
  for (std::size_t at = 0; at < cipherBytes; at += 16) {
    // Each block is decrypted on its own, as ECB does, reading from just past the length field.
    aes.decryptBlock(&bytes[kLengthField + at], &plain[at]);
  }
  return ansiToWide(plain);
}

}  // namespace

std::wstring decryptHexText(const std::wstring& hexText, const std::wstring& keyText) {
  // catch (...) turns every exception, EAESError included, into empty text.
  try {
    return decryptOrThrow(hexText, keyText);
  } catch (...) {
    return {};
  }
}

std::wstring decodeConstant(const std::wstring& hexText) {
  return trimControl(decryptHexText(hexText, kConstantKey));
}

std::wstring encipherConstant(const std::wstring& plainText, const std::wstring& keyText) {
  const std::string plain = wideToAnsi(plainText);
  // Empty text still gets one block, so the output is at least 20 bytes (40 hex digits). A 17-byte
  // text takes 2 blocks, giving 36 bytes and 72 digits.
  const std::size_t blocks = plain.empty() ? 1 : (plain.size() + 15) / 16;
  std::vector<std::uint8_t> data(4 + blocks * 16, 0);
  const auto length = static_cast<std::uint32_t>(plain.size());
  // The length is stored little-endian: 17 is written as 11 00 00 00.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(length >> (8 * i));
  const auto key = cipherKey(keyText);
  const TAESCipher aes(key.data(), key.size());
  std::vector<std::uint8_t> block(16);
  for (std::size_t b = 0; b < blocks; ++b) {
    // The block is cleared on each pass, so a partial last block is padded with zeros.
    std::fill(block.begin(), block.end(), 0);
    for (std::size_t i = 0; i < 16 && b * 16 + i < plain.size(); ++i) block[i] = static_cast<std::uint8_t>(plain[b * 16 + i]);
    aes.encryptBlock(block.data(), &data[4 + b * 16]);
  }
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring hex;
  for (auto b : data) {
    // The high nibble comes first, in upper case, matching hexDigit.
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

}  // namespace ws
