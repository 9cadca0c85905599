/*
 * Checks the MD5 helper against fixed digest vectors, and checks that newDeviceCode turns a GUID
 * from the generator into 32 uppercase hex digits followed by two lowercase ones, with two calls
 * giving different codes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "common/TextHelpers.h"
#include "fakes/FakeGuidGenerator.h"
#include "system/DeviceCode.h"
#include "system/MD5.h"

namespace ws {
namespace {

TEST(MD5, Rfc1321Vectors) {
  struct Case { const char* text; const wchar_t* digest; };
  const Case cases[] = {
      {"", L"d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       L"57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The input text is streamed on failure, so a failing vector is named in the report.
  for (const auto& c : cases) EXPECT_EQ(md5HexLower(c.text), c.digest) << c.text;
}

TEST(DeviceCode, KnownGuid) {
  fakes::FakeGuidGenerator guids;
  TGuid g;
  g.data1 = 0x0F1E2D3C;
  g.data2 = 0x4B5A;
  g.data3 = 0x6978;
  const std::uint8_t tail[8] = {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
  std::copy(tail, tail + 8, g.data4);
  guids.queued.push_back(g);
  EXPECT_EQ(guidToString(g), L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  // Queuing g makes the fake hand out exactly this GUID. The code is its hex digits in field
  // order, without braces or dashes, plus two lowercase digits.
  EXPECT_EQ(newDeviceCode(guids), L"0F1E2D3C4B5A69788796A5B4C3D2E1F015");
}

TEST(DeviceCode, ShapeAndUniqueness) {
  fakes::FakeGuidGenerator guids;
  const std::wstring a = newDeviceCode(guids), b = newDeviceCode(guids);
  EXPECT_NE(a, b);
  // The regex pins only the shape, since the fake supplies its own GUIDs here.
  const std::regex shape("^[0-9A-F]{32}[0-9a-f]{2}$");
  EXPECT_TRUE(std::regex_match(wideToUtf8(a), shape)) << wideToUtf8(a);
}

}  // namespace
}  // namespace ws
