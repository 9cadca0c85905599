#pragma once
// Decoder of the program's enciphered constants: upper-case hex of a 4-byte
// little-endian length followed by AES-128 ECB blocks.
#include <string>

namespace ws {

// The fixed key text of the program's constants.
inline constexpr wchar_t kConstantKey[] = L"7";

// Empty text on any failure; never raises.
std::wstring decryptHexText(const std::wstring& hexText, const std::wstring& keyText);
// decryptHexText with the fixed key, control characters and blanks trimmed.
std::wstring decodeConstant(const std::wstring& hexText);
// The inverse, for the build: plain text (ANSI) → hex form with zero padding.
std::wstring encipherConstant(const std::wstring& plainText, const std::wstring& keyText);

}  // namespace ws
