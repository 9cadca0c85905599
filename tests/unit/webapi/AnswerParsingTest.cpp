// The socket transport's reading of answers it cannot trust.
#include <gtest/gtest.h>

#include "VendorServer.h"
#include "common/TextHelpers.h"
#include "webapi/HttpTransport.h"

namespace ws {
namespace {

// Every byte is escaped, letters and digits included, so CR, LF and any other byte reach the
// server's query intact; "hi" becomes "%68%69".
std::wstring percentEncoded(const std::string& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char b : bytes) {
    out += L'%';
    // High nibble first, then low: the byte 0x0D becomes "%0D".
    out += static_cast<wchar_t>(hex[b >> 4]);
    out += static_cast<wchar_t>(hex[b & 15]);
  }
  return out;
}

// Good answers use Content-Length, close-delimited, and chunked framing with extensions and
// trailers, where chunked wins over Content-Length. Bad ones have a broken status line, negative,
// overflowing or trailing-junk lengths, bad or huge chunk sizes, an endless header, a body shorter
// than announced, or nothing at all.
TEST(AnswerParsing, MalformedAnswersFailAndGoodOnesPass) {
  struct Case { std::string answer; bool ok; std::string body; };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true, "hi"},
      {"HTTP/1.0 200 OK\r\n\r\nuntil close", true, "until close"},
      {"HTTP/1.1 200 OK\r\ncontent-length:  3 \r\n\r\nabc", true, "abc"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\nhi\r\n0\r\nT: v\r\n\r\n", true, "hi"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n1\r\na\r\n0\r\n\r\n", true, "a"},
      {"garbage\r\n\r\n", false, ""},
      {"HTTP/1.1 2\r\n\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", false, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(5000, '1'), false, ""},
      {"HTTP/1.1 200 OK\r\n" + std::string(70000, 'h'), false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10", false, ""},
      {"", false, ""},
  };
  // Each case's raw answer travels to the reference server as the bytes parameter of /raw.
  testing::TVendorServer server;
  auto transport = makePlatformTransport();
  for (const auto& c : cases) {
    TMemorySink sink;
    const THttpResult r =
        transport->get(THttpRequest{server.base() + L"/raw?bytes=" + percentEncoded(c.answer), L"", {5000, 5000}}, sink);
    // Only the first 60 characters label a failure, since some answers run to tens of thousands of
    // bytes.
    const std::string shown = c.answer.substr(0, 60);
    EXPECT_EQ(r.succeeded(), c.ok) << shown << " " << r.error;
    if (c.ok) {
      EXPECT_EQ(sink.body, c.body) << shown;
    }
  }
}

}  // namespace
}  // namespace ws
