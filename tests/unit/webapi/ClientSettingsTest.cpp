// What the request helper and the download client hand to the transport.
#include <gtest/gtest.h>

#include <map>

#include "fakes/FakeFileStore.h"
#include "fakes/FakeHttpTransport.h"
#include "webapi/HttpDownload.h"
#include "common/TextHelpers.h"
#include "webapi/HttpTransport.h"
#include "webapi/HttpUtils.h"
#include "webapi/HttpUrl.h"

namespace ws {
namespace {

// With services left at their defaults, httpRequest joins URL and query with "?" and sends the
// JSON Accept header with limits of 5000, 10000 and 30000 ms.
TEST(ClientSettings, RequestsAskForJsonWithTheirTimeouts) {
  auto transport = std::make_shared<fakes::FakeHttpTransport>();
  transport->answer(L"http://api/", {true, 200, "{}", true});
  THttpServices services;
  services.transport = transport;
  std::wstring text;
  ASSERT_TRUE(httpRequest(services, L"http://api/x", L"a=1", kHttpMethodGet, text));
  const auto sent = transport->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, L"http://api/x?a=1");
  EXPECT_EQ(sent[0].accept, L"application/json");
  EXPECT_EQ(sent[0].timeouts.connectMs, 5000u);
  EXPECT_EQ(sent[0].timeouts.readMs, 10000u);
  EXPECT_EQ(sent[0].timeouts.totalMs, 30000u);
}

// Downloads connect with 6000 ms instead of 5000 ms, and they have no overall limit.
TEST(ClientSettings, DownloadsUseTheirOwnTimeouts) {
  auto transport = std::make_shared<fakes::FakeHttpTransport>();
  transport->answer(L"http://pkg/", {true, 200, "zip", true});
  fakes::FakeFileStore files;
  THttpDownloader downloader(transport, files);
  ASSERT_TRUE(downloader.downloadToFile(L"http://pkg/a.zip", L"C:\\t\\a.zip"));
  EXPECT_EQ(files.files[L"C:\\t\\a.zip"], "zip");
  const auto sent = transport->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].timeouts.connectMs, 6000u);
  EXPECT_EQ(sent[0].timeouts.readMs, 10000u);
  EXPECT_EQ(sent[0].timeouts.totalMs, 0u);  // a package takes as long as the line needs
}

// The file store refuses to create the target, so the downloader must give up before it asks the
// transport for anything.
TEST(ClientSettings, FileThatCannotBeCreatedFailsBeforeAnyRequest) {
  auto transport = std::make_shared<fakes::FakeHttpTransport>();
  fakes::FakeFileStore files;
  files.unwritable.insert(L"C:\\t\\a.zip");
  THttpDownloader downloader(transport, files);
  EXPECT_FALSE(downloader.downloadToFile(L"http://pkg/a.zip", L"C:\\t\\a.zip"));
  EXPECT_TRUE(transport->requests().empty());
}

// Answers each address with a redirect to the next one, the last with a body.
class TRedirectingConnector final : public IHttpConnector {
public:
  std::map<std::string, std::string> next;  // "scheme://host/target" -> Location
  // Each address open is asked for, in order, so a test can count whether the redirect was
  // followed.
  std::vector<std::string> opened;
  std::unique_ptr<IHttpResponse> open(const TUrl& url, const THttpHeaders&, const THttpTimeouts&,
                                      std::string&) override {
    const std::string address = url.scheme + "://" + url.host + url.target;
    opened.push_back(address);
    const auto it = next.find(address);
    // A known address yields 302 with its mapped Location; any other yields 200 with no Location.
    return std::make_unique<TAnswer>(it == next.end() ? 200 : 302, it == next.end() ? "" : it->second);
  }

private:
  class TAnswer final : public IHttpResponse {
  public:
    TAnswer(int status, std::string location) : status_(status), location_(std::move(location)) {}
    int status() const override { return status_; }
    std::string location() const override { return location_; }
    std::string header(const std::string&) const override { return {}; }
    // The 2 matches the two bytes that read hands over once; redirects announce 0.
    std::int64_t contentLength() const override { return status_ == 200 ? 2 : 0; }
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t) override {
      // A 200 delivers "ok" on the first read and 0 on every later read, which marks the end.
      if (status_ != 200 || done_) return 0;
      done_ = true;
      buffer[0] = 'o';
      buffer[1] = 'k';
      return 2;
    }
    std::string error() const override { return {}; }

  private:
    int status_;
    std::string location_;
    bool done_ = false;
  };
};

// A redirect from https to http is refused in any letter case, and the http address is never
// opened. A scheme-relative Location keeps https and is followed.
TEST(Redirects, FromHttpsToHttpIsRefused) {
  struct Case { const char* first; const char* location; bool followed; };
  const Case cases[] = {
      {"https://a/x", "http://b/y", false},
      {"https://a/x", "HTTP://b/y", false},
      {"https://a/x", "//b/y", true},          // keeps https
      {"https://a/x", "https://b/y", true},
      {"http://a/x", "https://b/y", true},
      {"http://a/x", "http://b/y", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " -> " + c.location);
    auto connector = std::make_shared<TRedirectingConnector>();
    // Only the first address redirects; the second has no entry and answers 200.
    connector->next[c.first] = c.location;
    THttpClient client(connector);
    // This sink discards everything: only the result and the opened addresses are checked.
    struct : IHttpSink {
      void onHead(const THttpHead&) override {}
      void onBegin(std::int64_t) override {}
      void onData(const std::uint8_t*, std::size_t) override {}
      void onEnd() override {}
    } sink;
    const THttpResult r = client.get(THttpRequest{utf8ToWide(c.first), L"", {1000, 1000}}, sink);
    EXPECT_EQ(r.succeeded(), c.followed) << r.error;
    EXPECT_EQ(connector->opened.size(), c.followed ? 2u : 1u) << "the http address is never asked";
    if (!c.followed) {
      EXPECT_EQ(r.error, kRefusedDowngrade);
    }
  }
}

}  // namespace
}  // namespace ws
