/*
 * Runs one consumer thread over a ring of eight buffers. The caller takes a slot with freeSlot,
 * fills it and commits it. The run method then feeds committed slots, in order and outside the
 * lock, to the current decoder. It records the first failure, and every block committed after that
 * is dropped undecoded.
 */
#include "package/DecodeWorker.h"

namespace ws {

TDecodeWorker::TDecodeWorker(std::size_t blockSize) {
  for (std::size_t i = 0; i < kSlots; ++i) slots_.emplace_back(new std::uint8_t[blockSize]);
  thread_ = std::thread([this] { run(); });
}

TDecodeWorker::~TDecodeWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TDecodeWorker::begin(TEntryDecoder& decoder) {
  std::lock_guard<std::mutex> lock(mutex_);
  decoder_ = &decoder;
  result_ = TEntryResult::Done;
}

TEntryResult TDecodeWorker::end() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return filled_ == 0; });
  decoder_ = nullptr;
  return result_;
}

std::uint8_t* TDecodeWorker::freeSlot() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return filled_ < kSlots || result_ != TEntryResult::Done; });
  if (result_ != TEntryResult::Done) return nullptr;
  // This is the slot just past the filled ones: with head_ at 6 and 3 filled, the next slot is (6
  // + 3) % 8 = 1.
  return slots_[(head_ + filled_) % kSlots].get();
}

void TDecodeWorker::commit(std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_[(head_ + filled_) % kSlots] = count;
    ++filled_;
  }
  changed_.notify_all();
}

void TDecodeWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return filled_ > 0 || stopping_; });
    // Stopping ends the thread only once the ring is empty, so blocks already committed are still
    // drained before the join.
    if (filled_ == 0) return;  // stopping, nothing left
    const std::size_t slot = head_;
    const bool skip = result_ != TEntryResult::Done;
    TEntryDecoder* decoder = decoder_;
    lock.unlock();
    // The slot stays counted while it is decoded, so the producer never
    // writes into it.
    TEntryResult fed = TEntryResult::Done;
    if (!skip) {
      try {
        fed = decoder->feed(slots_[slot].get(), sizes_[slot]);
      } catch (...) {
        fed = TEntryResult::WriteFailed;
      }
    }
    lock.lock();
    // Only the first failure is kept. Once result_ is set, later blocks are skipped, freeSlot
    // returns null and end reports that first result.
    if (!skip && fed != TEntryResult::Done) result_ = fed;
    head_ = (head_ + 1) % kSlots;
    --filled_;
    changed_.notify_all();
  }
}

}  // namespace ws
