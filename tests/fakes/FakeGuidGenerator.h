#pragma once
// GUIDs from a list, then a counter: repeatable device codes in tests.
#include <deque>

#include "system/DeviceCode.h"

namespace ws::fakes {

class FakeGuidGenerator final : public IGuidGenerator {
public:
  TGuid newGuid() override {
    if (!queued.empty()) {
      const TGuid g = queued.front();
      queued.pop_front();
      return g;
    }
    TGuid g;
    g.data1 = ++counter;
    return g;
  }
  std::deque<TGuid> queued;
  std::uint32_t counter = 0;
};

}  // namespace ws::fakes
