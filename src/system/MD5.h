#pragma once
// MD5 (RFC 1321).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ws {

std::array<std::uint8_t, 16> md5Digest(const void* data, std::size_t size);
// Digest of the text's bytes (each character taken as one byte) in lower-case hex.
std::wstring md5HexLower(const std::string& text);

}  // namespace ws
