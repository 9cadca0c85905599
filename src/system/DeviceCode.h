#pragma once
// The machine identifier sent to the vendor: 32 upper-case hex digits of a new
// GUID followed by the first two lower-case hex digits of the MD5 of its braced
// text form.
#include <cstdint>
#include <string>

namespace ws {

struct TGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0, data3 = 0;
  std::uint8_t data4[8] = {};
};

class IGuidGenerator {
public:
  virtual ~IGuidGenerator() = default;
  virtual TGuid newGuid() = 0;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, 38 characters.
std::wstring guidToString(const TGuid& guid);
std::wstring newDeviceCode(IGuidGenerator& generator);

}  // namespace ws
