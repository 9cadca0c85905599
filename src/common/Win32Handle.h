#pragma once
// Windows only: the owners of kernel handles and of files being written.
#include <windows.h>

#include <memory>

#include "common/OutputFile.h"

namespace ws {

// Closes its handle on every path; both "no handle" values of the platform
// (null and INVALID_HANDLE_VALUE) count as empty.
class TWin32Handle {
public:
  explicit TWin32Handle(HANDLE h = nullptr) : h_(h) {}
  ~TWin32Handle() { release(); }
  TWin32Handle(const TWin32Handle&) = delete;
  TWin32Handle& operator=(const TWin32Handle&) = delete;

  HANDLE get() const { return h_; }
  HANDLE* put() { return &h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  // Closes now; false when closing failed.
  bool release() {
    const HANDLE h = h_;
    h_ = nullptr;
    return h == nullptr || h == INVALID_HANDLE_VALUE || CloseHandle(h) != FALSE;
  }

private:
  HANDLE h_;
};

// Writes all `count` bytes; false when they could not all be written.
inline bool writeAll(HANDLE file, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!WriteFile(file, data, want, &put, nullptr) || put == 0) return false;
    data += put;
    count -= put;
  }
  return true;
}

// Reads (or writes) exactly `count` bytes at `offset`; the offset travels
// with each call, so threads need not share a file position. False when they
// are not there (or cannot all be written); `done` counts what was moved.
template <class Byte, class Call>
bool transferAt(HANDLE file, std::uint64_t offset, Byte* data, std::size_t count, Call call, std::size_t* done = nullptr) {
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD moved = 0;
    const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!call(file, data, want, &moved, &at) || moved == 0) return false;
    data += moved;
    count -= moved;
    offset += moved;
    if (done) *done += moved;
  }
  return true;
}

inline bool readAllAt(HANDLE file, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  return transferAt(file, offset, buffer, count, ReadFile);
}

inline bool writeAllAt(HANDLE file, std::uint64_t offset, const std::uint8_t* data, std::size_t count,
                       std::size_t& written) {
  return transferAt(file, offset, data, count, WriteFile, &written);
}

// A file opened for writing by CreateFileW.
class TWin32OutputFile final : public IOutputFile {
public:
  explicit TWin32OutputFile(HANDLE h) : file_(h) {}
  bool write(const std::uint8_t* data, std::size_t count) override { return writeAll(file_.get(), data, count); }
  bool close() override { return file_.release(); }

private:
  TWin32Handle file_;
};

}  // namespace ws
