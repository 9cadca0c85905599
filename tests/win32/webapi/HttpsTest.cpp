// HTTPS through WinHTTP against the reference server over TLS, with a test
// authority that this Wine prefix alone trusts, and only while the tests run.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TextHelpers.h"
#include "webapi/HttpDownload.h"
#include "webapi/HttpTransport.h"

namespace ws {
namespace {

std::wstring httpsBase(const char* portVariable) {
  const char* port = std::getenv(portVariable);
  return port && *port ? L"https://127.0.0.1:" + utf8ToWide(port) : L"";
}

// A Linux path given by the harness, seen through Wine's drive for "/".
std::vector<unsigned char> readHostFile(const char* variable) {
  const char* path = std::getenv(variable);
  if (!path) return {};
  std::string windowsPath = std::string("Z:") + path;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  std::ifstream in(windowsPath, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The test authority in the machine's root store of this prefix; removed again.
class TTrustedAuthority {
public:
  explicit TTrustedAuthority(const std::vector<unsigned char>& der) {
    store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store_ && !der.empty() &&
        CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, &cert_))
      commit();
  }
  ~TTrustedAuthority() {
    if (cert_ && CertDeleteCertificateFromStore(cert_)) commit();  // frees the context as well
    if (store_) CertCloseStore(store_, 0);
  }
  TTrustedAuthority(const TTrustedAuthority&) = delete;
  TTrustedAuthority& operator=(const TTrustedAuthority&) = delete;
  bool added() const { return cert_ != nullptr; }

private:
  // Into the registry, where the chain engine reads the store from.
  void commit() { CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr); }

  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT cert_ = nullptr;
};

class Https : public ::testing::Test {
protected:
  void SetUp() override {
    good = httpsBase("WS_TLS_GOOD_PORT");
    ASSERT_FALSE(good.empty()) << "run through tools/vendor-server/with-tls-servers.sh";
    authority = readHostFile("WS_TLS_CA_DER");
    ASSERT_FALSE(authority.empty());
  }
  THttpResult get(const std::wstring& url, TMemorySink& sink) {
    return transport->get(THttpRequest{url, L"", {5000, 5000}}, sink);
  }
  std::wstring good;
  std::vector<unsigned char> authority;
  std::shared_ptr<IHttpTransport> transport = makePlatformTransport();
};

// Run in a process of its own: Windows keeps the trusted authorities it has
// looked at, so the check must come before any test trusts the test authority.
[[noreturn]] void exitWithGoodServerRefused(const std::wstring& good) {
  TMemorySink sink;
  const THttpResult r = makePlatformTransport()->get(THttpRequest{good + L"/utf8", L"", {5000, 5000}}, sink);
  std::exit(r.completed ? 1 : 0);
}

TEST_F(Https, TestAuthorityIsNotTrustedBeforeItIsAdded) {
  EXPECT_EXIT(exitWithGoodServerRefused(good), ::testing::ExitedWithCode(0), "");
}

TEST_F(Https, TrustedAuthorityAndMatchingHostSucceed) {
  TTrustedAuthority trust(authority);
  ASSERT_TRUE(trust.added());
  TMemorySink sink;
  const THttpResult r = get(good + L"/utf8", sink);
  EXPECT_TRUE(r.succeeded()) << r.error;
  EXPECT_EQ(utf8ToWide(sink.body), L"{\"code\":0,\"msg\":\"\u5B89\u88C5\u6210\u529F\uFF0C\u6B22\u8FCE\u4F7F\u7528\uFF01\"}");
}

TEST_F(Https, WrongHostOrUntrustedAuthorityFail) {
  TTrustedAuthority trust(authority);
  ASSERT_TRUE(trust.added());
  for (const char* variable : {"WS_TLS_WRONGNAME_PORT", "WS_TLS_UNTRUSTED_PORT"}) {
    const std::wstring base = httpsBase(variable);
    ASSERT_FALSE(base.empty()) << variable;
    TMemorySink sink;
    const THttpResult r = get(base + L"/utf8", sink);
    EXPECT_FALSE(r.completed) << variable;
    EXPECT_EQ(sink.body, "") << variable;
  }
}

// An answer over TLS that sends the request on to plain http ends there.
TEST_F(Https, RedirectToPlainHttpIsRefused) {
  TTrustedAuthority trust(authority);
  ASSERT_TRUE(trust.added());
  TMemorySink sink;
  const THttpResult r = get(good + L"/redirect?status=302&to=http://127.0.0.1:9/utf8", sink);
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.error, kRefusedDowngrade);
  EXPECT_EQ(sink.body, "");
}

// The package over TLS, broken off and continued.
TEST_F(Https, DownloadIsContinuedOverTls) {
  TTrustedAuthority trust(authority);
  ASSERT_TRUE(trust.added());
  auto files = makePlatformFileStore();
  THttpDownloader downloader(transport, *files);
  std::vector<std::wstring> notes;
  downloader.OnNote = [&](const std::wstring& line) { notes.push_back(line); };
  wchar_t temp[MAX_PATH + 1];
  const std::wstring path = std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)) + L"https_download.zip";
  ASSERT_TRUE(downloader.downloadToFile(good + L"/gen/3000000?cut=1000000", path));
  EXPECT_EQ(notes.size(), 1u);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 3000000u);
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace ws
