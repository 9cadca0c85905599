#pragma once
// Keeps the caller's window alive during a long extraction: dispatches the
// window messages waiting in the calling thread's queue.

namespace ws {

class IMessageDispatcher {
public:
  virtual ~IMessageDispatcher() = default;
  // Dispatches what is pending and returns; a quit message stays queued for
  // the main message loop.
  virtual void dispatchPending() = 0;
};

// For callers with no window (tools, benchmarks).
class TNoMessageDispatcher final : public IMessageDispatcher {
public:
  void dispatchPending() override {}
};

}  // namespace ws
