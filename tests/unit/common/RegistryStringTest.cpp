/*
 * Tests the registry string helpers over `FakeRegistry`. A write stores `Sz` data with its
 * terminator, and reads match value names regardless of case. A read returns an `ExpandSz`
 * unexpanded, and creates a missing key while returning an empty string. `regReadString64` reads
 * the machine key's 64-bit view, separate from the plain view, while current-user keys share one
 * view. A non-string value raises in `regReadString` but gives an empty string from
 * `regReadString64`, and a denied key makes writes raise and reads return empty.
 */
#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/RegistryString.h"
#include "fakes/FakeRegistry.h"

namespace ws {
namespace {

constexpr wchar_t kPath[] = L"SOFTWARE\\velmora_win";

TEST(RegistryString, WriteStoresSzWithTerminator) {
  fakes::FakeRegistry reg;
  regWriteString(reg, HKeyRoot::CurrentUser, kPath, L"source", L"abc");
  const auto v = reg.value(HKeyRoot::CurrentUser, kPath, L"source");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, TRegType::Sz);
  // Three characters plus a terminator at 2 bytes each: 8 bytes.
  EXPECT_EQ(v->data.size(), 2u * (3 + 1));
  EXPECT_EQ(regReadString(reg, HKeyRoot::CurrentUser, kPath, L"SOURCE"), L"abc");
}

TEST(RegistryString, ReadOfMissingKeyCreatesItEmpty) {
  fakes::FakeRegistry reg;
  EXPECT_EQ(regReadString(reg, HKeyRoot::CurrentUser, L"SOFTWARE\\nothing", L"v"), L"");
  EXPECT_TRUE(reg.keyExists(HKeyRoot::CurrentUser, L"SOFTWARE\\nothing"));
  EXPECT_EQ(regReadString64(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\other", L"v"), L"");
  // The 64-bit read created the key only in the 64-bit view, as the next line confirms.
  EXPECT_TRUE(reg.keyExists(HKeyRoot::LocalMachine, L"SOFTWARE\\other", kKeyWow64_64Key));
  EXPECT_FALSE(reg.keyExists(HKeyRoot::LocalMachine, L"SOFTWARE\\other"));
}

TEST(RegistryString, NonStringValue) {
  fakes::FakeRegistry reg;
  reg.setValue(HKeyRoot::CurrentUser, kPath, L"count", TRegType::Dword, regDwordData(7));
  try {
    regReadString(reg, HKeyRoot::CurrentUser, kPath, L"count");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"Invalid data type for 'count'");
  }
  // The same `Dword` value placed in the 64-bit view gives an empty string through
  // `regReadString64` instead of an error.
  reg.setValue(HKeyRoot::CurrentUser, kPath, L"count", TRegType::Dword, regDwordData(7), kKeyWow64_64Key);
  EXPECT_EQ(regReadString64(reg, HKeyRoot::CurrentUser, kPath, L"count"), L"");
}

TEST(RegistryString, ExpandSzIsReturnedUnexpanded) {
  fakes::FakeRegistry reg;
  reg.setValue(HKeyRoot::CurrentUser, kPath, L"p", TRegType::ExpandSz, regSzData(L"%TEMP%\\x"));
  EXPECT_EQ(regReadString(reg, HKeyRoot::CurrentUser, kPath, L"p"), L"%TEMP%\\x");
}

TEST(RegistryString, ViewsOfMachineSoftwareAreSeparate) {
  fakes::FakeRegistry reg;
  regWriteString(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\zqglobal", L"guid", L"32bit");
  // A value written through the plain view is not visible to the 64-bit read.
  EXPECT_EQ(regReadString64(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\zqglobal", L"guid"), L"");
  reg.setString(HKeyRoot::LocalMachine, L"SOFTWARE\\zqglobal", L"guid", L"64bit", kKeyWow64_64Key);
  EXPECT_EQ(regReadString64(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\zqglobal", L"guid"), L"64bit");
  EXPECT_EQ(regReadString(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\zqglobal", L"guid"), L"32bit");
  // HKEY_CURRENT_USER has one view.
  regWriteString(reg, HKeyRoot::CurrentUser, L"SOFTWARE\\zqglobal", L"guid", L"user");
  EXPECT_EQ(regReadString64(reg, HKeyRoot::CurrentUser, L"SOFTWARE\\zqglobal", L"guid"), L"user");
}

TEST(RegistryString, DeniedKey) {
  fakes::FakeRegistry reg;
  reg.denyAccess(HKeyRoot::LocalMachine, L"SOFTWARE\\locked");
  try {
    regWriteString(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\locked\\x", L"name", L"v");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"Failed to set data for 'name'");
  }
  // Both reads of the locked key give empty strings rather than raising.
  EXPECT_EQ(regReadString(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\locked", L"name"), L"");
  EXPECT_EQ(regReadString64(reg, HKeyRoot::LocalMachine, L"SOFTWARE\\locked", L"name"), L"");
}

}  // namespace
}  // namespace ws
