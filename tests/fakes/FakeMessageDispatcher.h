#pragma once
// Counts the message dispatches an operation makes, and can run a step on one
// of them (as a window handler would while the operation is under way).
#include <functional>

#include "package/MessageDispatcher.h"

namespace ws::fakes {

class FakeMessageDispatcher final : public IMessageDispatcher {
public:
  void dispatchPending() override {
    ++calls;
    if (onDispatch) onDispatch(calls);
  }

  int calls = 0;
  std::function<void(int call)> onDispatch;
};

}  // namespace ws::fakes
