#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "VendorServer.h"
#include "common/TextHelpers.h"
#include "webapi/HttpUtils.h"

namespace ws {
namespace {

using testing::TVendorServer;

constexpr unsigned kWaitMs = 20000;  // bound for background work to come back

TEST(ComposeRequestUrl, QuestionMarkAndLeadingAmpersand) {
  struct Case { const wchar_t* url; const wchar_t* params; const wchar_t* target; };
  const Case cases[] = {
      {L"http://h/api", L"soft_id=1&source=2", L"http://h/api?soft_id=1&source=2"},
      {L"http://h/api", L"&a=1", L"http://h/api?a=1"},
      {L"http://h/api", L"a=1", L"http://h/api?a=1"},
      {L"http://h/api", L"&&a=1", L"http://h/api?&a=1"},
      {L"http://h/api?x=1", L"a=1", L"http://h/api?x=1a=1"},
      {L"http://h/api?", L"&a=1", L"http://h/api?a=1"},
      {L"http://h/api", L"", L"http://h/api?"},
  };
  for (const auto& c : cases) EXPECT_EQ(composeRequestUrl(c.url, c.params), c.target) << c.url << c.params;
}

class HttpRequests : public ::testing::Test {
protected:
  HttpRequests() {
    services.transport = makePlatformTransport();
    services.dispatcher = dispatcher;
  }
  std::wstring sentTarget(const std::wstring& text) {
    return utf8ToWide(nlohmann::json::parse(wideToUtf8(text))["target"].get<std::string>());
  }
  TVendorServer server;
  std::shared_ptr<TQueuedDispatcher> dispatcher = std::make_shared<TQueuedDispatcher>();
  THttpServices services;
};

TEST_F(HttpRequests, WaitingRequestSendsTheComposedTarget) {
  std::wstring text;
  ASSERT_TRUE(httpRequest(services, server.base() + L"/echo", L"&soft_id=1&source=2", kHttpMethodGet, text));
  EXPECT_EQ(sentTarget(text), L"/echo?soft_id=1&source=2");
  EXPECT_FALSE(httpRequest(services, server.base() + L"/echo", L"", 2, text));
  EXPECT_EQ(text, L"");
}

TEST_F(HttpRequests, BackgroundRequestFinishesOnTheMainThread) {
  struct Finish { std::thread::id thread; std::wstring text; bool success; };
  std::vector<Finish> finished;
  auto record = [&](THttpThread&, const std::wstring& text, bool ok) {
    finished.push_back({std::this_thread::get_id(), text, ok});
  };
  httpRequestByThread(services, server.base() + L"/echo", L"a=1", kHttpMethodGet, record);
  httpRequestByThread(services, server.base() + L"/status/500", L"", kHttpMethodGet, record);
  ASSERT_EQ(dispatcher->pumpUntil(2, kWaitMs), 2);
  ASSERT_EQ(finished.size(), 2u);
  for (const auto& f : finished) EXPECT_EQ(f.thread, std::this_thread::get_id());
  const bool echoFirst = finished[0].success;
  const Finish& echo = finished[echoFirst ? 0 : 1];
  const Finish& error = finished[echoFirst ? 1 : 0];
  EXPECT_TRUE(echo.success);
  EXPECT_EQ(sentTarget(echo.text), L"/echo?a=1");
  EXPECT_FALSE(error.success);
  EXPECT_EQ(error.text, L"");
}

// A worker whose server trickles its answer ends at the deadline like a
// waiting request, rather than lingering.
TEST_F(HttpRequests, BackgroundRequestKeepsToTheDeadline) {
  services.timeouts = {5000, 5000, 1500};
  bool success = true;
  const auto start = std::chrono::steady_clock::now();
  httpRequestByThread(services, server.base() + L"/hostile/drip/200/x", L"", kHttpMethodGet,
                      [&](THttpThread&, const std::wstring&, bool ok) { success = ok; });
  ASSERT_EQ(dispatcher->pumpUntil(1, kWaitMs), 1);
  EXPECT_FALSE(success);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
}

TEST_F(HttpRequests, ByThreadReturnsTrueAndKeepsTheResponse) {
  std::wstring text = L"kept";
  const std::wstring unreachable = L"http://127.0.0.1:" + std::to_wstring(testing::closedPort()) + L"/x";
  EXPECT_TRUE(httpGet(services, unreachable, L"", text, true));
  EXPECT_EQ(text, L"kept");
  EXPECT_FALSE(httpGet(services, unreachable, L"", text, false));
  EXPECT_EQ(text, L"");
  EXPECT_EQ(dispatcher->pumpUntil(1, kWaitMs), 1);  // the background one reported back too
}

// A listener that takes connections into its backlog and never answers.
class TSilentListener {
public:
  explicit TSilentListener(int backlog = 8) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, backlog);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~TSilentListener() { close(fd_); }
  int port() const { return port_; }
  std::wstring url() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/"; }
  bool waitForClient(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }

private:
  int fd_;
  int port_ = 0;
};

TEST(HttpRequestsTimeouts, ConnectionNotAcceptedFailsWithinTheConnectTimeout) {
  TSilentListener full(0);
  // One waiting connection fills a backlog of 0: the kernel ignores the next ones.
  const int filler = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(full.port()));
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  THttpServices services;
  services.transport = makePlatformTransport();
  services.timeouts = {300, 5000};
  std::wstring text;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(httpRequest(services, full.url(), L"", kHttpMethodGet, text));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 3000);
  close(filler);
}

TEST(HttpRequestsAtExit, RunningBackgroundRequestsDoNotHoldUpTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TSilentListener listener;
        THttpServices services;
        services.transport = makePlatformTransport();
        services.dispatcher = std::make_shared<TQueuedDispatcher>();  // never pumped
        httpRequestByThread(services, listener.url(), L"", kHttpMethodGet);  // stalls in the read
        httpRequestByThread(services, L"http://127.0.0.1:" + std::to_wstring(testing::closedPort()), L"",
                            kHttpMethodGet);  // done at once, then waits for the main thread
        if (!listener.waitForClient(static_cast<int>(kWaitMs))) std::exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ws
