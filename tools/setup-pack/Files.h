#pragma once
// The packer's files: inputs read at random, the output written in one pass
// with its PE checksum summed on the way, and the temporary file that becomes
// the output only when everything succeeded.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "setup-pack/Bytes.h"

namespace ws::pack {

namespace fs = std::filesystem;

// Raises "<file>: error: <problem>".
[[noreturn]] void refuse(const fs::path& file, const std::string& problem);

class TInputFile {
public:
  explicit TInputFile(const fs::path& path);  // refuses a file that cannot be read
  const fs::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count);
  // Refuses, naming the file, when the range is not there.
  TBytes read(std::uint64_t offset, std::size_t count);
  TBytes readAll();

private:
  fs::path path_;
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Ones' complement sum of the 16-bit words, as the PE checksum adds them.
class TPeChecksum {
public:
  void add(const std::uint8_t* data, std::size_t count);
  std::uint32_t finish() const;  // the sum plus the length, the header's value

private:
  std::uint64_t sum_ = 0;
  std::uint64_t length_ = 0;
};

class TOutputFile {
public:
  explicit TOutputFile(const fs::path& path);
  std::uint64_t position() const { return position_; }
  void write(const std::uint8_t* data, std::size_t count);
  void write(const TBytes& bytes) { write(bytes.data(), bytes.size()); }
  void zeros(std::uint64_t count);
  void padTo(std::uint64_t position) { zeros(position - position_); }
  void copy(TInputFile& from, std::uint64_t offset, std::uint64_t count);
  // Writes the checksum of everything written at `fieldOffset` and closes.
  void finish(std::uint64_t checksumOffset);

private:
  fs::path path_;
  std::ofstream out_;
  std::unique_ptr<char[]> buffer_;
  std::uint64_t position_ = 0;
  TPeChecksum checksum_;
};

// A file next to the output, removed unless it is committed.
class TTemporaryFile {
public:
  TTemporaryFile(const fs::path& target, const std::string& tag);
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile();
  const fs::path& path() const { return path_; }
  void commitAs(const fs::path& target);

private:
  fs::path path_;
  bool committed_ = false;
};

}  // namespace ws::pack
