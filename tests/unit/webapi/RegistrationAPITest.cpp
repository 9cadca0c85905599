#include <gtest/gtest.h>

#include <regex>

#include "VendorServer.h"
#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "fakes/FakeGuidGenerator.h"
#include "fakes/FakeRegistry.h"
#include "webapi/RegistrationAPI.h"

namespace ws {
namespace {

THttpServices servicesOf(std::shared_ptr<IHttpTransport> transport, std::shared_ptr<IMainThreadDispatcher> dispatcher) {
  THttpServices services;
  services.transport = std::move(transport);
  services.dispatcher = std::move(dispatcher);
  return services;
}

using testing::TVendorServer;
using nlohmann::json;

constexpr unsigned kWaitMs = 20000;
constexpr wchar_t kShared[] = L"SOFTWARE\\zqglobal";

class Api : public ::testing::Test {
protected:
  void startServer(const std::vector<std::string>& args = {"--url", "http://pkg/x.zip", "--ver", "2.0.1"}) {
    server = std::make_unique<TVendorServer>(args);
  }
  std::unique_ptr<TAPI> makeApi(const std::wstring& softId = L"velmora_win", const std::wstring& kid = L"77") {
    if (!server) startServer();
    THttpServices http;
    http.transport = makePlatformTransport();
    http.dispatcher = dispatcher;
    return std::make_unique<TAPI>(TApiServices{registry, guids, http, server->base()}, L"abc", softId, L"1.0",
                                  kid);
  }
  // Waits for `count` background reports to have come back.
  void settle(int count) { ASSERT_EQ(dispatcher->pumpUntil(count, kWaitMs), count); }
  std::vector<std::pair<std::string, std::string>> sent() {
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& r : server->records()) result.emplace_back(r["path"], r["query"]);
    return result;
  }
  std::string code(const TAPI& api) { return wideToUtf8(api.deviceCode()); }

  fakes::FakeRegistry registry;
  fakes::FakeGuidGenerator guids;
  std::shared_ptr<TQueuedDispatcher> dispatcher = std::make_shared<TQueuedDispatcher>();
  std::unique_ptr<TVendorServer> server;
};

TEST_F(Api, EveryEndpointSendsItsExactQuery) {
  auto api = makeApi();
  const std::string dc = code(*api);
  api->ReportPreInstall();
  settle(1);
  api->ReportInstall();
  settle(1);
  std::wstring url, ver;
  ASSERT_TRUE(api->GetSoftDownloadInfo(url, ver));
  api->ReportInstallFail(L"download_zip_fail", 5);
  api->ReportInstallFail(L"run_exe_failed", 0xFFFFFFFBu);
  api->ReportEvent(L"first_run", true);
  settle(1);
  api->ReportInstallEnd();
  api->ReportUninstall(L"3.1");
  settle(1);
  const std::string tail = "&source=abc&device_code=" + dc;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/api/report/preinstall", "soft_id=velmora_win&curr_ver=1.0" + tail + "&kid=77"},
      {"/api/report/install", "soft_id=velmora_win&curr_ver=1.0" + tail + "&kid=77"},
      {"/api/config/soft_down", "soft_id=velmora_win&source=abc"},
      {"/api/report/install_fail",
       "soft_id=velmora_win&curr_ver=2.0.1" + tail + "&reason=download_zip_fail&err=5&proc=&kid=77"},
      {"/api/report/install_fail",
       "soft_id=velmora_win&curr_ver=2.0.1" + tail + "&reason=run_exe_failed&err=-5&proc=&kid=77"},
      {"/api/report/event", "soft_id=velmora_win&curr_ver=2.0.1" + tail + "&event_id=first_run&kid=77"},
      {"/api/report/event", "soft_id=velmora_win&curr_ver=2.0.1" + tail + "&event_id=install_end&kid=77"},
      {"/api/report/uninstall", "soft_id=velmora_win&curr_ver=3.1" + tail + "&kid=77"},
  };
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(url, L"http://pkg/x.zip");
  EXPECT_EQ(ver, L"2.0.1");
}

TEST_F(Api, EmptyKeywordEndsTheQueryAndErrorCodesKeepTheirSign) {
  auto api = makeApi(L"p", L"");
  api->ReportInstallFail(L"r", 0x80000000u);
  api->ReportInstallFail(L"r", 2147483647);
  api->ReportInstallFail(L"r", 0xFFFFFFFFu);
  const auto s = sent();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].second.ends_with("&err=-2147483648&proc=&kid=")) << s[0].second;
  EXPECT_TRUE(s[1].second.ends_with("&err=2147483647&proc=&kid=")) << s[1].second;
  EXPECT_TRUE(s[2].second.ends_with("&err=-1&proc=&kid=")) << s[2].second;
}

TEST_F(Api, UninstallReportNeedsAVersion) {
  auto api = makeApi();
  try {
    api->ReportUninstall(L"");
    FAIL() << "no error raised";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.message(), L"curr version=null");
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(Api, DownloadInfoFailuresLeaveEverythingUnchanged) {
  struct Case { std::vector<std::string> args; const char* what; };
  const Case cases[] = {
      {{"--code", "1", "--url", "u", "--ver", "9"}, "code 1"},
      {{"--soft-down-body", " "}, "blank answer"},
      {{"--soft-down-body", "{\"code\":0,\"data\":{\"url\":\"u\",\"ver\":\"9\"}"}, "not JSON"},
      {{"--soft-down-body", "{\"code\":0,\"data\":{\"url\":\"u\",\"ver\":\"9\"}}", "--soft-down-status", "500"},
       "status 500"},
      {{"--soft-down-body", "{\"code\":0}"}, "no data"},
      {{"--soft-down-body", "{\"code\":0,\"data\":null}"}, "null data"},
      {{"--soft-down-body", "{\"code\":\"0\",\"data\":{\"url\":\"u\"}}"}, "code as text"},
      {{"--soft-down-body", "[1,2]"}, "not an object"},
  };
  for (const auto& c : cases) {
    startServer(c.args);
    auto api = makeApi();
    std::wstring url = L"old-url", ver = L"old-ver";
    EXPECT_FALSE(api->GetSoftDownloadInfo(url, ver)) << c.what;
    EXPECT_EQ(url, L"old-url") << c.what;
    EXPECT_EQ(ver, L"old-ver") << c.what;
    EXPECT_EQ(api->currVer(), L"1.0") << c.what;
  }
  server.reset();
  auto unreachable = std::make_unique<TAPI>(
      TApiServices{registry, guids, servicesOf(makePlatformTransport(), dispatcher),
                   L"http://127.0.0.1:" + std::to_wstring(testing::closedPort())},
      L"abc", L"p", L"1.0", L"");
  std::wstring url, ver;
  EXPECT_FALSE(unreachable->GetSoftDownloadInfo(url, ver));
  EXPECT_EQ(unreachable->currVer(), L"1.0");
}

TEST_F(Api, DownloadInfoAnswersThatCount) {
  struct Case { std::string body; std::wstring url, ver; };
  const Case cases[] = {
      {R"({"data":{"url":"U"}})", L"U", L""},
      {R"({"code":0,"data":{"url":"U","ver":2}})", L"U", L"2"},
      {R"({"code":0,"data":{"url":"","ver":"3"},"extra":[1]})", L"", L"3"},
      {R"({"code":0,"data":{"url":"http://h/\u5B89.zip","ver":null}})", L"http://h/\u5B89.zip", L""},
  };
  for (const auto& c : cases) {
    startServer({"--soft-down-body", c.body});
    auto api = makeApi();
    std::wstring url = L"x", ver = L"y";
    ASSERT_TRUE(api->GetSoftDownloadInfo(url, ver)) << c.body;
    EXPECT_EQ(url, c.url) << c.body;
    EXPECT_EQ(ver, c.ver) << c.body;
    EXPECT_EQ(api->currVer(), c.ver) << c.body;
    api->ReportInstallFail(L"r", 0);
    const auto s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[1].second.find("&curr_ver=" + wideToUtf8(c.ver) + "&"), std::string::npos) << s[1].second;
  }
}

TEST_F(Api, PackageHashFromTheAnswer) {
  const std::string digits = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
  const std::wstring lower = L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  auto text = [](const std::string& value) { return ",\"sha256\":\"" + value + "\""; };
  struct Case { std::string member; std::wstring sha256; bool noted; };
  const Case cases[] = {
      {text(digits), lower, false},
      {"", L"", false},
      {",\"sha256\":null", L"", false},
      {text(""), L"", false},
      {text(digits.substr(1)), L"", true},        // 63 digits
      {text(digits + "0"), L"", true},            // 65 digits
      {text(digits.substr(1) + "g"), L"", true},  // not hexadecimal
      {",\"sha256\":12345", L"", true},
      {",\"sha256\":[\"" + digits + "\"]", L"", true},
  };
  for (const auto& c : cases) {
    startServer({"--soft-down-body", "{\"code\":0,\"data\":{\"url\":\"U\",\"ver\":\"2\"" + c.member + "}}"});
    auto api = makeApi();
    std::vector<std::wstring> notes;
    api->OnNote = [&](const std::wstring& line) { notes.push_back(line); };
    std::wstring url, ver, sha256 = L"old";
    ASSERT_TRUE(api->GetSoftDownloadInfo(url, ver, sha256)) << c.member;
    EXPECT_EQ(url, L"U");
    EXPECT_EQ(sha256, c.sha256) << c.member;
    ASSERT_EQ(notes.size(), c.noted ? 1u : 0u) << c.member;
    if (c.noted) {
      EXPECT_EQ(notes[0].rfind(L"soft_down: \"sha256\"", 0), 0u) << wideToUtf8(notes[0]);
    }
  }
}

// What the install log hears of answers refused as hostile: the download
// information and a report waited for alike.
TEST_F(Api, RefusedAnswersAreNoted) {
  struct Case { std::wstring apiPath; THttpTimeouts timeouts; const wchar_t* note; };
  const Case cases[] = {
      {L"/hostile/deep/20000", {5000, 5000, 30000}, api::kNoteAnswerTooDeep},
      {L"/hostile/long/2000000", {5000, 5000, 30000}, api::kNoteAnswerTooLong},
      {L"/hostile/drip/200", {5000, 5000, 1500}, api::kNoteAnswerTooSlow},
  };
  startServer();
  for (const auto& c : cases) {
    THttpServices http = servicesOf(makePlatformTransport(), dispatcher);
    http.timeouts = c.timeouts;
    TAPI hostile(TApiServices{registry, guids, http, server->base() + c.apiPath}, L"abc", L"p", L"1.0", L"");
    std::vector<std::wstring> notes;
    hostile.OnNote = [&](const std::wstring& line) { notes.push_back(line); };
    std::wstring url, ver, sha256;
    EXPECT_FALSE(hostile.GetSoftDownloadInfo(url, ver, sha256)) << wideToUtf8(c.apiPath);
    hostile.ReportInstallFail(L"r", 0);
    const std::wstring limit = c.note == api::kNoteAnswerTooDeep   ? std::to_wstring(api::kMaxAnswerDepth)
                               : c.note == api::kNoteAnswerTooLong ? std::to_wstring(kMaxAnswerBytes)
                                                                   : std::to_wstring(c.timeouts.totalMs);
    std::vector<std::wstring> expected = {fillPlaceholders(c.note, {api::kPathSoftDown, limit})};
    // A report's answer is not read, so only its size and time can be noted.
    if (c.note != api::kNoteAnswerTooDeep) expected.push_back(fillPlaceholders(c.note, {api::kPathInstallFail, limit}));
    EXPECT_EQ(notes, expected) << wideToUtf8(c.apiPath);
  }
}

TEST(GetJsonObject, StrictParsing) {
  struct Case { std::wstring text; bool ok; std::int64_t code; json data; };
  const Case cases[] = {
      {L"", false, 0, json()},
      {L"{\"code\":3,\"data\":[1]}", true, 3, json::array({1})},
      {L"{\"data\":\"x\"}", true, 0, json("x")},
      {L"{}", true, 0, json()},
      {L"{\"code\":-1}", true, -1, json()},
      {L"{\"code\":1.5}", false, 0, json()},
      {L"{'code':0}", false, 0, json()},
      {L"{\"code\":0,}", false, 0, json()},
      {L"{\"code\":0} x", false, 0, json()},
      {L"\"text\"", false, 0, json()},
      {L"{\"data\":" + std::wstring(31, L'[') + std::wstring(31, L']') + L"}", true, 0,
       json::parse(std::string(31, '[') + std::string(31, ']'))},
      {L"{\"data\":" + std::wstring(32, L'[') + std::wstring(32, L']') + L"}", false, 0, json()},
      {L"{\"data\":\"" + std::wstring(100, L'[') + L"\"}", true, 0, json(std::string(100, '['))},
  };
  for (const auto& c : cases) {
    json data = "untouched";
    std::int64_t code = 42;
    EXPECT_EQ(TAPI::getJsonObject(c.text, data, code), c.ok) << wideToUtf8(c.text);
    if (!c.ok) continue;
    EXPECT_EQ(code, c.code) << wideToUtf8(c.text);
    EXPECT_EQ(data, c.data) << wideToUtf8(c.text);
  }
}

// --- The device code ---------------------------------------------------------

class DeviceCodeLookup : public Api {
protected:
  std::unique_ptr<TAPI> offline(const std::wstring& softId) {
    return std::make_unique<TAPI>(TApiServices{registry, guids, THttpServices{}, L"http://unused"}, L"s", softId,
                                  L"1", L"");
  }
};

TEST_F(DeviceCodeLookup, CreatedOnceAndSharedByProducts) {
  auto first = offline(L"product_a");
  auto second = offline(L"product_b");
  EXPECT_TRUE(std::regex_match(code(*first), std::regex("[0-9A-F]{32}[0-9a-f]{2}"))) << code(*first);
  EXPECT_EQ(first->deviceCode(), second->deviceCode());
  EXPECT_EQ(registry.stringValue(HKeyRoot::CurrentUser, kShared, L"guid"), first->deviceCode());
  EXPECT_EQ(guids.counter, 1u);
}

TEST_F(DeviceCodeLookup, ProductKeyCodeIsUsedButNotCopied) {
  registry.setString(HKeyRoot::CurrentUser, L"SOFTWARE\\product_a", L"guid", L"FROMPRODUCTKEY");
  auto api = offline(L"product_a");
  EXPECT_EQ(api->deviceCode(), L"FROMPRODUCTKEY");
  EXPECT_TRUE(registry.keyExists(HKeyRoot::CurrentUser, kShared));
  EXPECT_FALSE(registry.value(HKeyRoot::CurrentUser, kShared, L"guid").has_value());
  EXPECT_EQ(guids.counter, 0u);
}

TEST_F(DeviceCodeLookup, UnreadableValuesCountAsAbsent) {
  registry.setValue(HKeyRoot::CurrentUser, kShared, L"guid", TRegType::Dword, regDwordData(7));
  registry.setValue(HKeyRoot::CurrentUser, L"SOFTWARE\\product_a", L"guid", TRegType::Binary, {1, 2});
  auto api = offline(L"product_a");
  EXPECT_EQ(api->deviceCode().size(), 34u);
  EXPECT_EQ(registry.stringValue(HKeyRoot::CurrentUser, kShared, L"guid"), api->deviceCode());
}

TEST_F(DeviceCodeLookup, FailedWriteReachesTheCaller) {
  registry.denyAccess(HKeyRoot::CurrentUser, kShared, kKeySetValue);
  EXPECT_THROW(offline(L"product_a"), EAppError);
}

}  // namespace
}  // namespace ws
