#pragma once
// The 64-byte blocks of the MD4-family hashes (MD5, SHA-1, SHA-256), cut from
// data that arrives in pieces of any size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ws {

// Hands every complete block to `compress`; what is left waits in `buffer`.
template <class Compress>
void feedBlocks(std::uint8_t (&buffer)[64], std::size_t& buffered, const std::uint8_t* data, std::size_t size,
                Compress compress) {
  if (buffered > 0) {
    const std::size_t take = std::min(size, sizeof buffer - buffered);
    std::memcpy(buffer + buffered, data, take);
    buffered += take;
    data += take;
    size -= take;
    if (buffered < sizeof buffer) return;
    compress(buffer);
    buffered = 0;
  }
  for (; size >= sizeof buffer; data += sizeof buffer, size -= sizeof buffer) compress(data);
  if (size > 0) std::memcpy(buffer, data, size);
  buffered = size;
}

}  // namespace ws
