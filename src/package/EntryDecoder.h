#pragma once
// Inflates (or copies) one entry's decrypted data block by block, keeps it to
// the declared size, computes the CRC and hands the output to the sink.
#include <zlib.h>

#include <cstdint>
#include <new>

#include "package/MyZip.h"

namespace ws {

constexpr std::uint16_t kZipMethodStored = 0;
constexpr std::uint16_t kZipMethodDeflated = 8;

// One raw-inflate state, reset from entry to entry rather than made anew.
class TInflater {
public:
  TInflater() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~TInflater() { inflateEnd(&stream_); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream& restart() {
    inflateReset(&stream_);
    return stream_;
  }

private:
  z_stream stream_{};
};

class TEntryDecoder {
public:
  static constexpr std::size_t kOutputBlock = 64 * 1024;

  // `output` is a buffer of kOutputBlock bytes, reused from entry to entry.
  TEntryDecoder(const TZipEntry& entry, IEntrySink& sink, TInflater& inflater, std::uint8_t* output)
      : entry_(entry), sink_(sink), stream_(inflater.restart()), output_(output) {}
  TEntryDecoder(const TEntryDecoder&) = delete;
  TEntryDecoder& operator=(const TEntryDecoder&) = delete;

  // Takes the next block of (decrypted) entry data.
  TEntryResult feed(std::uint8_t* data, std::size_t count) {
    if (finished_) return TEntryResult::Done;  // bytes after the end of the deflate stream
    if (entry_.method == kZipMethodStored) return emit(data, count);
    stream_.next_in = data;
    stream_.avail_in = static_cast<uInt>(count);
    for (;;) {
      stream_.next_out = output_;
      stream_.avail_out = kOutputBlock;
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = kOutputBlock - stream_.avail_out;
      if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && produced == 0)) return TEntryResult::Damaged;
      const TEntryResult written = emit(output_, produced);
      if (written != TEntryResult::Done) return written;
      if (rc == Z_STREAM_END) {
        finished_ = true;
        return TEntryResult::Done;
      }
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return TEntryResult::Done;
      if (produced == 0) return TEntryResult::Damaged;
    }
  }

  TEntryResult finish() const {
    if ((entry_.method == kZipMethodDeflated && !finished_) || written_ != entry_.size) return TEntryResult::Damaged;
    return TEntryResult::Done;
  }
  bool crcMatches() const { return crc_ == entry_.crc; }

private:
  TEntryResult emit(const std::uint8_t* data, std::size_t count) {
    // More data than declared: keep to the declared size, then call it damaged.
    const bool overflow = count > entry_.size - written_;
    if (overflow) count = static_cast<std::size_t>(entry_.size - written_);
    if (count > 0) {
      crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(count)));
      if (!sink_.write(data, count)) return TEntryResult::WriteFailed;
      written_ += count;
    }
    return overflow ? TEntryResult::Damaged : TEntryResult::Done;
  }

  const TZipEntry& entry_;
  IEntrySink& sink_;
  z_stream& stream_;
  bool finished_ = false;
  std::uint8_t* output_;
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = 0;
};

}  // namespace ws
