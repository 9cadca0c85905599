// What the request helper and the download client hand to the transport.
#include <gtest/gtest.h>

#include "fakes/FakeFileStore.h"
#include "fakes/FakeHttpTransport.h"
#include "webapi/HttpDownload.h"
#include "webapi/HttpUtils.h"

namespace ws {
namespace {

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

TEST(ClientSettings, FileThatCannotBeCreatedFailsBeforeAnyRequest) {
  auto transport = std::make_shared<fakes::FakeHttpTransport>();
  fakes::FakeFileStore files;
  files.unwritable.insert(L"C:\\t\\a.zip");
  THttpDownloader downloader(transport, files);
  EXPECT_FALSE(downloader.downloadToFile(L"http://pkg/a.zip", L"C:\\t\\a.zip"));
  EXPECT_TRUE(transport->requests().empty());
}

}  // namespace
}  // namespace ws
