// The transport contract, shared by the native and the Windows test programs.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HttpContract.h"
#include "common/TextHelpers.h"
#include "webapi/HttpUtils.h"

namespace ws::testing {
namespace {

constexpr THttpTimeouts kTestTimeouts{5000, 5000};

class TCollectingSink final : public IHttpSink {
public:
  void onBegin(std::int64_t t) override {
    ++begins;
    total = t;
  }
  void onData(const std::uint8_t* data, std::size_t size) override {
    body.append(reinterpret_cast<const char*>(data), size);
  }
  void onEnd() override { ++ends; }
  int begins = 0, ends = 0;
  std::int64_t total = -2;
  std::string body;
};

bool isPattern(const std::string& body) {
  for (std::size_t i = 0; i < body.size(); ++i)
    if (static_cast<unsigned char>(body[i]) != i % 251) return false;
  return true;
}

using Clock = std::chrono::steady_clock;
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Transport : public HttpContract {
protected:
  THttpResult fetch(const std::wstring& path, THttpTimeouts timeouts = kTestTimeouts) {
    return platform().transport->get(THttpRequest{platform().base + path, L"", timeouts}, sink);
  }
  bool request(const std::wstring& path, std::wstring& text) {
    THttpServices services;
    services.transport = platform().transport;
    services.timeouts = kTestTimeouts;
    text = L"not touched";
    return httpRequest(services, platform().base + path, L"", kHttpMethodGet, text);
  }
  TCollectingSink sink;
};

TEST_F(Transport, Utf8BodyWithChineseText) {
  std::wstring text;
  ASSERT_TRUE(request(L"/utf8", text));
  EXPECT_EQ(text, L"{\"code\":0,\"msg\":\"\u5B89\u88C5\u6210\u529F\uFF0C\u6B22\u8FCE\u4F7F\u7528\uFF01\"}");
}

TEST_F(Transport, ErrorStatusFailsWithEmptyText) {
  for (const wchar_t* path : {L"/status/404", L"/status/500", L"/status/302"}) {
    std::wstring text;
    EXPECT_FALSE(request(path, text)) << path;
    EXPECT_EQ(text, L"") << path;
  }
  EXPECT_EQ(fetch(L"/status/404").status, 404);
  EXPECT_EQ(sink.body, "");
}

TEST_F(Transport, RedirectChainsAreFollowed) {
  for (const wchar_t* status : {L"301", L"302", L"303", L"307", L"308"}) {
    TCollectingSink chain;
    const THttpResult r =
        platform().transport->get(THttpRequest{platform().base + L"/chain/3?status=" + status, L"", kTestTimeouts}, chain);
    EXPECT_TRUE(r.succeeded()) << status << " " << r.error;
    EXPECT_EQ(chain.body, "chain end") << status;
  }
}

TEST_F(Transport, LocationFormsAreResolved) {
  const std::wstring port = platform().base.substr(platform().base.rfind(L':') + 1);
  const std::wstring locations[] = {
      platform().base + L"/chain/0",          // absolute address
      L"//127.0.0.1:" + port + L"/chain/0",   // same scheme
      L"/chain/0",                            // absolute path
      L"chain/1",                             // relative to /redirect
      L"./x/../chain/0",                      // dot segments
  };
  for (const auto& location : locations) {
    TCollectingSink one;
    const std::wstring path = L"/redirect?status=302&to=" + location;
    EXPECT_TRUE(platform().transport->get(THttpRequest{platform().base + path, L"", kTestTimeouts}, one).succeeded())
        << wideToUtf8(location);
    EXPECT_EQ(one.body, "chain end") << wideToUtf8(location);
  }
}

TEST_F(Transport, EndlessRedirectsFail) {
  const THttpResult r = fetch(L"/loop");
  EXPECT_FALSE(r.completed);
  EXPECT_FALSE(r.succeeded());
}

TEST_F(Transport, RefusedConnectionFailsAtOnce) {
  const auto start = Clock::now();
  TCollectingSink none;
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(platform().closedPort) + L"/utf8";
  const THttpResult r = platform().transport->get(THttpRequest{url, L"", {5000, 5000}}, none);
  EXPECT_FALSE(r.completed);
  EXPECT_LT(msSince(start), 4000);
}

TEST_F(Transport, StalledServerFailsWithinReadTimeout) {
  for (const wchar_t* path : {L"/gen/1000000?stall=1000", L"/stall-head"}) {
    const auto start = Clock::now();
    TCollectingSink partial;
    const THttpResult r =
        platform().transport->get(THttpRequest{platform().base + path, L"", {5000, 500}}, partial);
    EXPECT_FALSE(r.completed) << wideToUtf8(path);
    EXPECT_LT(msSince(start), 8000) << wideToUtf8(path);
  }
}

TEST_F(Transport, BodiesOfEveryFraming) {
  struct Case { const wchar_t* path; std::int64_t total; };
  const Case cases[] = {
      {L"/gen/300000", 300000},
      {L"/gen/300000?mode=chunked&chunk=7", -1},
      {L"/gen/300000?mode=chunked", -1},
      {L"/gen/300000?mode=close", -1},
      {L"/gen/0", 0},
  };
  for (const auto& c : cases) {
    TCollectingSink s;
    const THttpResult r = platform().transport->get(THttpRequest{platform().base + c.path, L"", kTestTimeouts}, s);
    EXPECT_TRUE(r.succeeded()) << wideToUtf8(c.path) << " " << r.error;
    EXPECT_EQ(s.total, c.total) << wideToUtf8(c.path);
    EXPECT_EQ(s.body.size(), c.path == std::wstring(L"/gen/0") ? 0u : 300000u) << wideToUtf8(c.path);
    EXPECT_TRUE(isPattern(s.body)) << wideToUtf8(c.path);
    EXPECT_EQ(s.begins, 1);
    EXPECT_EQ(s.ends, 1);
  }
}

TEST_F(Transport, BodyCutShortFails) {
  std::vector<const wchar_t*> paths = {L"/gen/300000?broken=1000"};
  if (platform().detectsCutChunkedBody) paths.push_back(L"/gen/300000?mode=chunked&broken=1000");
  for (const wchar_t* path : paths) {
    TCollectingSink s;
    const THttpResult r = platform().transport->get(THttpRequest{platform().base + path, L"", kTestTimeouts}, s);
    EXPECT_FALSE(r.completed) << wideToUtf8(path);
    EXPECT_EQ(s.ends, s.begins);
  }
}

TEST_F(Transport, RequestTargetIsMadeSafeOnlyWhereNeeded) {
  struct Case { std::wstring query; std::string wire; };
  const Case cases[] = {
      {L"soft_id=1&source=2", "soft_id=1&source=2"},
      {L"a=x y", "a=x%20y"},
      {L"a=\u4E2D", "a=%E4%B8%AD"},
      {L"a=1#2", "a=1%232"},
      {L"a=50%", "a=50%25"},
      {L"a=%zz", "a=%25zz"},
      {L"a=%41", "a=%41"},
      {L"a=\t", "a=%09"},
      {L"kid=", "kid="},
  };
  for (const auto& c : cases) {
    std::wstring text;
    ASSERT_TRUE(request(L"/echo?" + c.query, text)) << c.wire;
    const auto echo = nlohmann::json::parse(wideToUtf8(text));
    EXPECT_EQ(echo["target"], "/echo?" + c.wire);
  }
}

TEST_F(Transport, AcceptHeaderOfRequests) {
  std::wstring text;
  ASSERT_TRUE(request(L"/echo", text));
  EXPECT_EQ(nlohmann::json::parse(wideToUtf8(text))["accept"], "application/json");
}

// --- The download into a file ------------------------------------------------

class Download : public HttpContract {
protected:
  void SetUp() override {
    path = platform().tempFolder + L"contract_download.zip";
    downloader = std::make_unique<THttpDownloader>(platform().transport, *platform().files);
    downloader->timeouts = kTestTimeouts;
    downloader->OnWorkBegin = [this](std::int64_t total) { begun.push_back(total); };
    downloader->OnWork = [this](std::int64_t count) {
      if (count <= last) monotonic = false;
      last = count;
      ++works;
    };
    downloader->OnWorkEnd = [this] { ++ends; };
  }
  void TearDown() override {
    platform().files->deleteFile(path);
    HttpContract::TearDown();
  }
  void writeOldFile() {
    auto old = platform().files->createForWrite(path);
    ASSERT_TRUE(old);
    const std::string text(5000000, 'x');
    old->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    old->close();
  }
  std::wstring path;
  std::unique_ptr<THttpDownloader> downloader;
  std::vector<std::int64_t> begun;
  std::int64_t last = 0;
  long works = 0;
  int ends = 0;
  bool monotonic = true;
};

TEST_F(Download, LargeFileWithProgressEndingAtTheTotal) {
  constexpr std::int64_t k200MiB = 200LL * 1024 * 1024;
  ASSERT_TRUE(downloader->downloadToFile(platform().base + L"/gen/" + std::to_wstring(k200MiB), path));
  EXPECT_EQ(downloader->responseCode(), 200);
  EXPECT_EQ(begun, std::vector<std::int64_t>{k200MiB});
  EXPECT_EQ(last, k200MiB);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(platform().fileSize(path), k200MiB);
}

TEST_F(Download, ReplacesAnExistingFile) {
  writeOldFile();
  ASSERT_TRUE(downloader->downloadToFile(platform().base + L"/gen/1000", path));
  EXPECT_EQ(platform().fileSize(path), 1000);
}

TEST_F(Download, UnknownLengthCountsBytes) {
  ASSERT_TRUE(downloader->downloadToFile(platform().base + L"/gen/200000?mode=chunked&chunk=1000", path));
  EXPECT_EQ(begun, std::vector<std::int64_t>{0});
  EXPECT_EQ(last, 200000);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(platform().fileSize(path), 200000);
}

TEST_F(Download, FailureDeletesTheFile) {
  const wchar_t* paths[] = {L"/status/404", L"/status/500", L"/gen/300000?broken=1000", L"/loop"};
  for (const wchar_t* p : paths) {
    writeOldFile();
    EXPECT_FALSE(downloader->downloadToFile(platform().base + p, path)) << wideToUtf8(p);
    EXPECT_EQ(platform().fileSize(path), -1) << wideToUtf8(p);
  }
  EXPECT_EQ(downloader->responseCode(), 302);
}

TEST_F(Download, StallFailsWithinReadTimeoutAndDeletesTheFile) {
  downloader->timeouts = {5000, 500};
  EXPECT_FALSE(downloader->downloadToFile(platform().base + L"/gen/1000000?stall=70000", path));
  EXPECT_GT(last, 0);
  EXPECT_EQ(platform().fileSize(path), -1);
}

TEST_F(Download, ErrorInAProgressHandlerFailsTheDownload) {
  downloader->OnWork = [](std::int64_t) { throw std::runtime_error("handler"); };
  EXPECT_FALSE(downloader->downloadToFile(platform().base + L"/gen/300000", path));
  EXPECT_EQ(platform().fileSize(path), -1);
}

TEST_F(Download, RefusedConnectionFails) {
  EXPECT_FALSE(downloader->downloadToFile(
      L"http://127.0.0.1:" + std::to_wstring(platform().closedPort) + L"/gen/10", path));
  EXPECT_EQ(platform().fileSize(path), -1);
}

}  // namespace
}  // namespace ws::testing
