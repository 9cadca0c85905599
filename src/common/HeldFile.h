#pragma once
// The package, kept open by the run from its first byte through its
// extraction: made new in a folder only administrators can write, shared
// with other programs for reading only (none can write, rename or delete
// it), and gone when it is released. What was written, hashed and checked is
// exactly what is read back for extraction.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ws {

class IHeldFile {
public:
  virtual ~IHeldFile() = default;  // closes it; the file goes with it
  // Appends; false when not all bytes could be written.
  virtual bool write(const std::uint8_t* data, std::size_t count) = 0;
  // Empties it again (a download that starts over).
  virtual bool truncate() = 0;
  // The bytes written so far.
  virtual std::uint64_t size() const = 0;
  // Reads exactly `count` bytes at `offset`; safe from several threads at once.
  virtual bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
  // Whether it is still there with everything written.
  virtual bool intact() = 0;
  virtual const std::wstring& path() const = 0;
};

}  // namespace ws
