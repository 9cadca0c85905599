// The vendor API client as the program wires it on Windows: the real
// registry and GUID generator, WinHTTP, reports that finish in the message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Win32TestNet.h"
#include "common/RegistryString.h"
#include "common/TextHelpers.h"
#include "common/Win32Adapters.h"
#include "system/Win32GuidGenerator.h"
#include "webapi/RegistrationAPI.h"
#include "webapi/Win32WebApi.h"

namespace ws {
namespace {

// The server's report file, seen through Wine's drive for the Linux root.
std::string recordsOnServer() {
  const char* path = std::getenv("WS_VENDOR_SERVER_RECORDS");
  if (!path) return {};
  std::string text;
  std::string windowsPath = std::string("Z:") + path;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  std::ifstream in(windowsPath);
  for (std::string line; std::getline(in, line);) text += line + "\n";
  return text;
}

bool pumpUntilRecorded(const std::string& line) {
  const DWORD start = GetTickCount();
  while (recordsOnServer().find(line) == std::string::npos) {
    if (GetTickCount() - start > 20000) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

class Win32Api : public ::testing::Test {
protected:
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\zqglobal"); }
  TWin32Registry registry;
  TWin32GuidGenerator guids;
};

TEST_F(Win32Api, DeviceCodeDownloadInfoAndBackgroundReport) {
  const std::wstring base = testing::vendorServerBase();
  ASSERT_FALSE(base.empty()) << "WS_VENDOR_SERVER_PORT is not set";
  TAPI api(TApiServices{registry, guids, makeWin32HttpServices(), base}, L"abc", L"wine_product", L"1.0", L"");
  EXPECT_EQ(api.deviceCode().size(), 34u);
  EXPECT_EQ(regReadString64(registry, HKeyRoot::CurrentUser, L"SOFTWARE\\zqglobal", L"guid"), api.deviceCode());

  std::wstring url = L"x", ver = L"y";
  ASSERT_TRUE(api.GetSoftDownloadInfo(url, ver));  // the harness's server answers empty texts
  EXPECT_EQ(url, L"");
  EXPECT_EQ(api.currVer(), L"");

  api.ReportInstall();
  EXPECT_TRUE(pumpUntilRecorded(R"({"path":"/api/report/install","query":"soft_id=wine_product&curr_ver=&source=abc&device_code=)" +
                                wideToUtf8(api.deviceCode()) + R"(&kid="})"))
      << recordsOnServer();
}

}  // namespace
}  // namespace ws
