/*
 * Declares the IGuidGenerator that draws each GUID from the system.
 */
#pragma once
#include "system/DeviceCode.h"

namespace ws {

// CoCreateGuid.
class TWin32GuidGenerator final : public IGuidGenerator {
public:
  TGuid newGuid() override;
};

}  // namespace ws
