#pragma once
// Native build only: the owners of file descriptors and of files being written.
#include <cerrno>
#include <unistd.h>

#include "common/OutputFile.h"

namespace ws {

class TFd {
public:
  explicit TFd(int fd) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { release(); }
  int get() const { return fd_; }
  // Closes now; false when closing failed.
  bool release() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int fd_;
};

// Writes all `count` bytes; false when they could not all be written.
inline bool writeAll(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, data, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

// Reads exactly `count` bytes at `offset`; false when they are not there.
inline bool readAllAt(int fd, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  while (count > 0) {
    const ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

class TPosixOutputFile final : public IOutputFile {
public:
  explicit TPosixOutputFile(int fd) : fd_(fd) {}
  bool write(const std::uint8_t* data, std::size_t count) override { return writeAll(fd_.get(), data, count); }
  bool close() override { return fd_.release(); }

private:
  TFd fd_;
};

}  // namespace ws
