/*
 * Workers queue a step and block. The main thread runs queued steps with pump or pumpUntil and
 * marks each one done, which wakes its worker. shutdown empties the queue and releases every
 * waiter.
 */
#include "webapi/MainThreadDispatcher.h"

#include <chrono>

namespace ws {

void TQueuedDispatcher::runOnMainThread(std::function<void()> step) {
  auto item = std::make_shared<TItem>();
  item->step = std::move(step);
  std::unique_lock lock(mutex_);
  if (shutDown_) return;
  items_.push_back(item);
  queued_.notify_all();
  // The item is shared, so its done flag outlives its removal from the queue.
  finished_.wait(lock, [&] { return item->done || shutDown_; });
}

int TQueuedDispatcher::pump() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<TItem> item;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) return ran;
      item = items_.front();
      items_.pop_front();
    }
    // The step runs outside the lock, so other workers can queue while it runs.
    try {
      item->step();
    } catch (...) {
      // A failing finishing step must not leave its worker waiting forever.
    }
    ++ran;
    std::lock_guard lock(mutex_);
    item->done = true;
    finished_.notify_all();
  }
}

int TQueuedDispatcher::pumpUntil(int count, unsigned timeoutMs) {
  // The deadline is set once, so the whole call ends after timeoutMs however many waits it takes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int ran = pump();
  while (ran < count) {
    {
      std::unique_lock lock(mutex_);
      if (!queued_.wait_until(lock, deadline, [&] { return !items_.empty(); })) return ran;
    }
    ran += pump();
  }
  return ran;
}

void TQueuedDispatcher::shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  items_.clear();
  finished_.notify_all();
}

}  // namespace ws
