/*
 * Formats GUIDs as braced hex text and turns a newly generated one into a device code.
 */
#include "system/DeviceCode.h"

#include <cstdio>

#include "common/TextHelpers.h"
#include "system/MD5.h"

namespace ws {

std::wstring guidToString(const TGuid& g) {
  char buffer[40];
  // Forty characters hold the 38 of the braced form plus the terminating null.
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2],
                g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return asciiToWide(buffer);
}

std::wstring newDeviceCode(IGuidGenerator& generator) {
  const std::wstring braced = guidToString(generator.newGuid());
  // The MD5 covers the UTF-8 of the braced text, braces and hyphens included, because the
  // stripping only comes after it.
  std::wstring code = braced + md5HexLower(wideToUtf8(braced)).substr(0, 2);
  for (const wchar_t* mark : {L"}", L"{", L"-"}) code = replaceAllText(code, mark, L"", true);
  return code;
}

}  // namespace ws
