#pragma once
// One background thread that inflates, checks and writes an entry's blocks
// while the calling thread reads and decrypts the next ones. Blocks pass
// through a small ring of buffers, so memory stays fixed whatever the size.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "package/EntryDecoder.h"

namespace ws {

class TDecodeWorker {
public:
  explicit TDecodeWorker(std::size_t blockSize);
  ~TDecodeWorker();
  TDecodeWorker(const TDecodeWorker&) = delete;
  TDecodeWorker& operator=(const TDecodeWorker&) = delete;

  // One entry's blocks. Leaving the scope waits until the worker is done
  // with the decoder, whatever way the scope is left.
  class TJob {
  public:
    TJob(TDecodeWorker& worker, TEntryDecoder& decoder) : worker_(worker) { worker_.begin(decoder); }
    ~TJob() {
      if (!finished_) worker_.end();
    }
    TJob(const TJob&) = delete;
    TJob& operator=(const TJob&) = delete;
    TEntryResult finish() {
      finished_ = true;
      return worker_.end();
    }

  private:
    TDecodeWorker& worker_;
    bool finished_ = false;
  };

  // The buffer to fill next (blockSize bytes); empty once the worker has
  // failed on this entry.
  std::uint8_t* freeSlot();
  // Hands the slot returned by freeSlot(), filled with `count` bytes, over.
  void commit(std::size_t count);

private:
  static constexpr std::size_t kSlots = 8;

  void begin(TEntryDecoder& decoder);
  TEntryResult end();
  void run();

  std::vector<std::unique_ptr<std::uint8_t[]>> slots_;
  std::size_t sizes_[kSlots]{};
  std::size_t head_ = 0;   // next slot to decode
  std::size_t filled_ = 0;  // slots committed and not yet decoded
  TEntryDecoder* decoder_ = nullptr;
  TEntryResult result_ = TEntryResult::Done;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace ws
