// The shared helpers against the real registry, resources and folders.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/EmbeddedResources.h"
#include "common/Folders.h"
#include "common/RegistryString.h"
#include "common/Win32Adapters.h"
#include "system/DeviceCode.h"
#include "system/Win32GuidGenerator.h"

namespace ws {
namespace {

// Tests write this key under the current user and under the machine's SOFTWARE key.
constexpr wchar_t kTestKey[] = L"SOFTWARE\\WebSetupTests";

class Win32Registry : public ::testing::Test {
protected:
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    // MachineSoftwareHasTwoViews writes into both the 32-bit and the 64-bit view, so each view is
    // cleaned on its own.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      HKEY software;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) == ERROR_SUCCESS) {
        RegDeleteTreeW(software, L"WebSetupTests");
        RegCloseKey(software);
      }
    }
  }
  TWin32Registry reg;
};

// regWriteString and regReadString use one view of the machine key, and regReadString64 uses the
// other. A value written in one view is read as empty in the other.
TEST_F(Win32Registry, MachineSoftwareHasTwoViews) {
  regWriteString(reg, HKeyRoot::LocalMachine, kTestKey, L"guid", L"from-32");
  EXPECT_EQ(regReadString(reg, HKeyRoot::LocalMachine, kTestKey, L"guid"), L"from-32");
  EXPECT_EQ(regReadString64(reg, HKeyRoot::LocalMachine, kTestKey, L"guid"), L"");

  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                            &key, nullptr), ERROR_SUCCESS);
  const wchar_t text[] = L"from-64";
  // sizeof includes the terminator: 8 wide characters, which is 16 bytes.
  RegSetValueExW(key, L"guid", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);
  EXPECT_EQ(regReadString64(reg, HKeyRoot::LocalMachine, kTestKey, L"guid"), L"from-64");
  EXPECT_EQ(regReadString(reg, HKeyRoot::LocalMachine, kTestKey, L"guid"), L"from-32");
}

TEST_F(Win32Registry, StringWrittenWithTerminator) {
  regWriteString(reg, HKeyRoot::CurrentUser, kTestKey, L"source", L"\u5B89abc");
  DWORD type = 0, size = 0;
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegQueryValueExW(key, L"source", nullptr, &type, nullptr, &size);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Four characters (one CJK character plus "abc") and the terminator, at 2 bytes each, give 10
  // bytes.
  EXPECT_EQ(size, 2u * (4 + 1));
  EXPECT_EQ(regReadString(reg, HKeyRoot::CurrentUser, kTestKey, L"source"), L"\u5B89abc");
}

TEST_F(Win32Registry, DwordValue) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  RegSetValueExW(key, L"count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
  // regReadString throws EAppError for a REG_DWORD value, while regReadString64 answers with an
  // empty string for the same value.
  try {
    regReadString(reg, HKeyRoot::CurrentUser, kTestKey, L"count");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"Invalid data type for 'count'");
  }
  EXPECT_EQ(regReadString64(reg, HKeyRoot::CurrentUser, kTestKey, L"count"), L"");
}

TEST_F(Win32Registry, ReadCreatesTheMissingKey) {
  const std::wstring path = std::wstring(kTestKey) + L"\\made\\by\\read";
  // Reading a missing value under a missing path gives an empty string and leaves the whole key
  // chain created.
  EXPECT_EQ(regReadString(reg, HKeyRoot::CurrentUser, path, L"v"), L"");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Win32Registry, EnumerateAndDeleteSubKeys) {
  std::unique_ptr<IRegistryKey> parent, child;
  ASSERT_EQ(reg.createKey(HKeyRoot::CurrentUser, std::wstring(kTestKey) + L"\\Child", kKeyAllAccess, child), 0);
  ASSERT_EQ(reg.openKey(HKeyRoot::CurrentUser, kTestKey, kKeyAllAccess, parent), 0);
  std::vector<std::wstring> names;
  ASSERT_EQ(parent->enumSubKeys(names), 0);
  EXPECT_EQ(names, std::vector<std::wstring>{L"Child"});
  // The child key's handle is released before the parent deletes the subkey. Once the subkey is
  // deleted, opening it returns kErrorFileNotFound.
  child.reset();
  EXPECT_EQ(parent->deleteSubKey(L"Child"), 0);
  ASSERT_EQ(parent->enumSubKeys(names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(reg.openKey(HKeyRoot::CurrentUser, std::wstring(kTestKey) + L"\\Child", kKeyRead, child), kErrorFileNotFound);
}

TEST(Win32Resources, LookupIgnoresCase) {
  TWin32Resources res;
  // Resource names and types are found regardless of case. The test program carries a "configfile"
  // FILE resource, but no "zipfile" resource and no such resource of type "lang".
  EXPECT_TRUE(resourceExists(res, L"configfile", L"file"));
  EXPECT_TRUE(resourceExists(res, L"ConfigFile", L"FILE"));
  EXPECT_FALSE(resourceExists(res, L"zipfile", L"file"));
  EXPECT_FALSE(resourceExists(res, L"configfile", L"lang"));
}

TEST(Win32Resources, ConfigurationTextComesBackWithCrLf) {
  TWin32Resources res;
  std::wstring text;
  loadResourceText(res, L"configfile", L"file", true, text);
  // The text comes back with CRLF line ends and the CJK title decoded. A missing resource throws
  // EAppError instead of returning empty text.
  EXPECT_EQ(text, L"{\r\n  \"SoftId\": \"velmora_win\",\r\n  \"Title\": \"\u5B89\u88C5\",\r\n  \"XPSupported\": false\r\n}\r\n");
  EXPECT_THROW(loadResourceText(res, L"missing", L"file", true, text), EAppError);
}

TEST(Win32Folders, AppDataFoldersExist) {
  TWin32SystemFolders folders;
  for (const std::wstring& dir : {getLocalAppDataDir(folders), getRoamingAppDataDir(folders)}) {
    ASSERT_FALSE(dir.empty());
    // The app-data folders come without a trailing backslash, but the exe folder ends with one.
    EXPECT_NE(dir.back(), L'\\');
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  EXPECT_EQ(getExeFileName(folders), L"wine_common.exe");
  EXPECT_EQ(getExeDir(folders).back(), L'\\');
}

TEST(Win32Guid, DeviceCodesDiffer) {
  TWin32GuidGenerator guids;
  const auto a = newDeviceCode(guids), b = newDeviceCode(guids);
  // Each device code is 34 characters long, and two calls in a row give different codes.
  EXPECT_EQ(a.size(), 34u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ws
