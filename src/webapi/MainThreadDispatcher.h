#pragma once
// Runs a step on the program's main thread on behalf of a worker thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ws {

class IMainThreadDispatcher {
public:
  virtual ~IMainThreadDispatcher() = default;
  // Blocks the calling worker until the main thread has run `step`, or until
  // the dispatcher is shut down (the step is then dropped).
  virtual void runOnMainThread(std::function<void()> step) = 0;
};

// A queue the main thread pumps: the native build's dispatcher, and the one
// tests drive step by step.
class TQueuedDispatcher final : public IMainThreadDispatcher {
public:
  ~TQueuedDispatcher() override { shutdown(); }
  void runOnMainThread(std::function<void()> step) override;

  // Runs the steps queued so far on the calling thread; returns how many ran.
  int pump();
  // Pumps until `count` steps have run or `timeoutMs` has passed.
  int pumpUntil(int count, unsigned timeoutMs);
  // Releases every waiting worker without running its step; later steps are dropped.
  void shutdown();

private:
  struct TItem {
    std::function<void()> step;
    bool done = false;
  };
  std::mutex mutex_;
  std::condition_variable queued_, finished_;
  std::deque<std::shared_ptr<TItem>> items_;
  bool shutDown_ = false;
};

}  // namespace ws
