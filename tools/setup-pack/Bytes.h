/*
 * Reads and writes 16- and 32-bit little-endian values at raw pointers and grows byte vectors by
 * them; no function checks bounds.
 */
#pragma once
// Little-endian fields of the Windows file formats the packer reads and writes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ws::pack {

using TBytes = std::vector<std::uint8_t>;

// The shift happens on int after promotion, so no bits are lost before the cast.
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes the low half and then the high half: 0x12345678 becomes 78 56 34 12.
inline void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}
inline void append16(TBytes& out, std::uint32_t v) {
  out.resize(out.size() + 2);
  put16(out.data() + out.size() - 2, v);
}
inline void append32(TBytes& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  put32(out.data() + out.size() - 4, v);
}
// Zero-fills up to the next multiple, and alignment must be nonzero. Size 5 with alignment 4 gives
// 8, while size 8 stays 8.
inline void padTo(TBytes& out, std::size_t alignment) {
  out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
}
inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace ws::pack
