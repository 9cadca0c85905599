/*
 * Tests TRegSoftInfo, a typed reader and writer for the values of one registry key, against the
 * fake registry. Construction opens or creates the key; each supported type is written and read
 * back, and a read of a missing or differently typed value returns the caller's default. When the
 * key cannot be opened, writes, reads and deletes quietly do nothing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "config/Obj_RegInfo.h"
#include "fakes/FakeRegistry.h"

namespace ws {
namespace {

// Every test uses this key under the current user hive.
constexpr wchar_t kPath[] = L"SOFTWARE\\velmora_win";

TEST(RegSoftInfo, CreatingOpensOrCreatesTheKey) {
  fakes::FakeRegistry reg;
  TRegSoftInfo info(reg, HKeyRoot::CurrentUser, kPath);
  EXPECT_TRUE(reg.keyExists(HKeyRoot::CurrentUser, kPath));
}

TEST(RegSoftInfo, RoundTripsAndEncodings) {
  fakes::FakeRegistry reg;
  TRegSoftInfo info(reg, HKeyRoot::CurrentUser, kPath);
  info.WriteValue(L"flag", true);
  info.WriteValue(L"text", L"\u5B89\u88C5");
  info.WriteValue(L"int", std::int32_t{-5});
  info.WriteValue(L"real", 2.5);
  EXPECT_TRUE(info.ReadValue(L"flag", false));
  EXPECT_EQ(info.ReadValue(L"text", L""), L"\u5B89\u88C5");
  EXPECT_EQ(info.ReadValue(L"int", std::int32_t{0}), -5);
  EXPECT_EQ(info.ReadValue(L"real", 0.0), 2.5);

  // A bool is stored as DWORD 1 and a double as 8 raw binary bytes, which memcpy turns back into
  // 2.5.
  EXPECT_EQ(reg.value(HKeyRoot::CurrentUser, kPath, L"flag")->data, regDwordData(1));
  const auto real = reg.value(HKeyRoot::CurrentUser, kPath, L"real");
  ASSERT_EQ(real->type, TRegType::Binary);
  ASSERT_EQ(real->data.size(), 8u);
  double d;
  std::memcpy(&d, real->data.data(), 8);
  EXPECT_EQ(d, 2.5);
}

TEST(RegSoftInfo, WrongTypeOrMissingGivesDefault) {
  fakes::FakeRegistry reg;
  TRegSoftInfo info(reg, HKeyRoot::CurrentUser, kPath);
  info.WriteValue(L"text", L"12");
  // The string "12" is not parsed as a number, so the default comes back.
  EXPECT_EQ(info.ReadValue(L"text", std::int32_t{7}), 7);
  EXPECT_EQ(info.ReadValue(L"text", 1.5), 1.5);
  EXPECT_EQ(info.ReadValue(L"missing", L"dflt"), L"dflt");
  // Reading a missing value does not create it.
  EXPECT_FALSE(reg.value(HKeyRoot::CurrentUser, kPath, L"missing"));
  reg.setValue(HKeyRoot::CurrentUser, kPath, L"flag", TRegType::Dword, regDwordData(42));
  EXPECT_TRUE(info.ReadValue(L"flag", false));  // any non-zero is true
}

TEST(RegSoftInfo, DeleteValue) {
  fakes::FakeRegistry reg;
  TRegSoftInfo info(reg, HKeyRoot::CurrentUser, kPath);
  info.WriteValue(L"x", std::int32_t{1});
  EXPECT_TRUE(info.DeleteValue(L"x"));
  // The second delete reports false because the value is already gone.
  EXPECT_FALSE(info.DeleteValue(L"x"));
}

TEST(RegSoftInfo, UnopenableKeySwallowsEverything) {
  fakes::FakeRegistry reg;
  reg.denyAccess(HKeyRoot::CurrentUser, kPath);
  TRegSoftInfo info(reg, HKeyRoot::CurrentUser, kPath);
  info.WriteValue(L"x", std::int32_t{1});
  EXPECT_EQ(info.ReadValue(L"x", std::int32_t{9}), 9);
  EXPECT_FALSE(info.DeleteValue(L"x"));
}

}  // namespace
}  // namespace ws
