#pragma once
// A file being written: the package extraction's output and the download.
#include <cstddef>
#include <cstdint>

namespace ws {

class IOutputFile {
public:
  virtual ~IOutputFile() = default;  // closes the file
  // False when not all bytes could be written.
  virtual bool write(const std::uint8_t* data, std::size_t count) = 0;
  // Flushes and closes; false when the data did not all reach the disk.
  virtual bool close() = 0;
};

}  // namespace ws
