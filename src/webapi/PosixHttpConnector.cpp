/*
 * Speaks plain HTTP/1.1 GET over a non-blocking POSIX socket for the native build's HTTP client.
 * open resolves the host, tries each address in turn, then sends one request with Connection:
 * close and reads the status line and headers. The response object hands out the body through
 * read, which removes chunked framing or stops at Content-Length or at the server's close. Every
 * wait goes through poll with the read time-out, passed through the shared deadline's clamp. Bytes
 * received past the head are kept in buffer_ between begin_ and end_ and are served before the
 * socket is read again.
 */
#include "webapi/PosixHttpConnector.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace ws {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kMaxHeadSize = 64 * 1024;
constexpr std::size_t kMaxChunkLine = 1024;
constexpr char kUserAgent[] = "WebSetup";

class TSocket {
public:
  // Owns the descriptor: -1 means none, the destructor closes any other, and moves hand ownership
  // over so a returned socket is closed once.
  explicit TSocket(int fd = -1) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  TSocket(TSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Swapping leaves the old descriptor in other, whose destructor then closes it.
  TSocket& operator=(TSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int fd() const { return fd_; }

private:
  int fd_;
};

struct TAddrInfo {
  addrinfo* list = nullptr;
  ~TAddrInfo() {
    if (list) freeaddrinfo(list);
  }
};

// Empty text when the socket is ready, else why not. A time-out of 0 waits for ever.
std::string waitFor(int fd, short events, unsigned timeoutMs, const char* what) {
  pollfd p{fd, events, 0};
  for (;;) {
    // poll takes -1 as no limit, so a time-out of 0 becomes -1; EINTR polls again with the full
    // time-out.
    const int r = ::poll(&p, 1, timeoutMs == 0 ? -1 : static_cast<int>(timeoutMs));
    if (r > 0) return {};
    if (r == 0) return std::string(what) + " timed out";
    if (errno != EINTR) return std::string(what) + " failed";
  }
}

TSocket connectOne(const addrinfo& ai, unsigned timeoutMs, std::string& error) {
  // Non-blocking, so connect returns EINPROGRESS at once and the wait can be bounded by poll.
  TSocket s(::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol));
  if (s.fd() < 0) {
    error = "socket failed";
    return s;
  }
  if (::connect(s.fd(), ai.ai_addr, ai.ai_addrlen) == 0) return s;
  if (errno != EINPROGRESS) {
    error = std::string("connect: ") + std::strerror(errno);
    return TSocket();
  }
  // Writability only shows that the attempt has ended; SO_ERROR below tells success from refusal.
  error = waitFor(s.fd(), POLLOUT, timeoutMs, "connect");
  if (!error.empty()) return TSocket();
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    error = std::string("connect: ") + std::strerror(err);
    return TSocket();
  }
  return s;
}

TSocket connectTo(const TUrl& url, unsigned timeoutMs, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  TAddrInfo ai;
  const std::string port = std::to_string(url.port);
  if (::getaddrinfo(url.host.c_str(), port.c_str(), &hints, &ai.list) != 0) {
    error = "host not found";
    return TSocket();
  }
  // With AF_UNSPEC the list may hold IPv6 and IPv4 addresses. The first address to connect wins,
  // and when all fail, error keeps the reason of the last attempt.
  for (const addrinfo* p = ai.list; p; p = p->ai_next) {
    TSocket s = connectOne(*p, timeoutMs, error);
    if (s.fd() >= 0) return s;
  }
  return TSocket();
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <class T>
bool parseNumber(std::string_view text, T& value, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be the number: "12x" and "" are refused, and so is a value out of T's
  // range.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

class TSocketResponse final : public IHttpResponse {
public:
  TSocketResponse(TSocket socket, unsigned readTimeoutMs, const TDeadline& deadline)
      : socket_(std::move(socket)), readTimeoutMs_(readTimeoutMs), deadline_(deadline), buffer_(kBufferSize) {}

  // Called once, right after construction: the request is sent and the head read before status,
  // headers or read mean anything.
  bool exchange(const TUrl& url, const THttpHeaders& headers) { return sendRequest(url, headers) && readHead(); }

  int status() const override { return status_; }
  std::string location() const override { return header("Location"); }
  std::string header(const std::string& name) const override {
    // Names match without regard to case and the first match wins; an absent header gives empty
    // text.
    for (const auto& [n, v] : headers_)
      if (iequals(n, name)) return v;
    return {};
  }
  std::int64_t contentLength() const override { return contentLength_; }
  std::string error() const override { return error_; }

  std::ptrdiff_t read(std::uint8_t* out, std::size_t capacity) override {
    if (chunked_) return readChunked(out, capacity);
    if (contentLength_ < 0) return readRaw(out, capacity);  // ends when the server closes
    // With a known length, no read asks beyond it, so bytes past the body are never read. For
    // example, a length of 100 with 60 delivered caps the next read at 40.
    const auto left = static_cast<std::uint64_t>(contentLength_) - delivered_;
    if (left == 0) return 0;
    const std::ptrdiff_t n = readRaw(out, static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity)));
    // A close before the declared length is an error rather than an end, so a cut-off body is not
    // taken as complete.
    if (n == 0) return fail("connection closed before the end of the body");
    if (n > 0) delivered_ += static_cast<std::uint64_t>(n);
    return n;
  }

private:
  std::ptrdiff_t fail(std::string why) {
    error_ = std::move(why);
    return -1;
  }
  bool failed(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool sendRequest(const TUrl& url, const THttpHeaders& headers) {
    // A colon in the host means an IPv6 literal, which the Host header must bracket: host ::1 on
    // port 8080 gives "[::1]:8080", and port 80 is left out.
    const bool v6 = url.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + url.host + "]" : url.host;
    if (url.port != 80) host += ":" + std::to_string(url.port);
    std::string head = "GET " + url.target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    // Connection: close lets a body without a length end at the server's close.
    head += std::string("User-Agent: ") + kUserAgent + "\r\nConnection: close\r\n\r\n";
    for (std::size_t sent = 0; sent < head.size();) {
      error_ = waitFor(socket_.fd(), POLLOUT, deadline_.clamp(readTimeoutMs_), "send");
      if (!error_.empty()) return false;
      // MSG_NOSIGNAL turns a peer's close into an error return instead of SIGPIPE; on EAGAIN or
      // EINTR the loop waits and sends again.
      const ssize_t n = ::send(socket_.fd(), head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return failed("send failed");
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool readHead() {
    std::string head;
    for (;;) {
      // The search runs again after each receive, so a terminator split across two receives is
      // still found.
      const std::size_t end = head.find("\r\n\r\n");
      if (end != std::string::npos) {
        // What followed the head is the start of the body; it fits the buffer
        // because it came with the last receive.
        const std::string_view rest = std::string_view(head).substr(end + 4);
        std::copy(rest.begin(), rest.end(), buffer_.begin());
        begin_ = 0;
        end_ = rest.size();
        // Keeping the last header's CRLF makes every header line end in one, which parseHead
        // relies on when it searches for line ends.
        head.resize(end + 2);
        return parseHead(head);
      }
      // The limit is checked before each receive, so a head may pass it by up to one receive
      // before it is refused.
      if (head.size() > kMaxHeadSize) return failed("answer head too long");
      const std::ptrdiff_t n = receive(buffer_.data(), buffer_.size());
      if (n < 0) return false;
      if (n == 0) return failed("connection closed before the answer");
      head.append(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::size_t>(n));
    }
  }

  std::ptrdiff_t receive(std::uint8_t* out, std::size_t capacity) {
    for (;;) {
      error_ = waitFor(socket_.fd(), POLLIN, deadline_.clamp(readTimeoutMs_), "read");
      if (!error_.empty()) return -1;
      const ssize_t n = ::recv(socket_.fd(), out, capacity, 0);
      // A 0 from recv is the peer's orderly close and is passed up as the end of data.
      if (n >= 0) return n;
      if (errno != EAGAIN && errno != EINTR) return fail("connection reset");
    }
  }

  // Buffered bytes first, then straight from the socket.
  std::ptrdiff_t readRaw(std::uint8_t* out, std::size_t capacity) {
    if (begin_ < end_) {
      const std::size_t n = std::min(capacity, end_ - begin_);
      std::memcpy(out, buffer_.data() + begin_, n);
      begin_ += n;
      return static_cast<std::ptrdiff_t>(n);
    }
    return receive(out, capacity);
  }

  // Reads one byte at a time through readRaw so that the bytes after the line stay buffered for
  // the chunk data; trimming drops the CR before the LF.
  bool readLine(std::string& line) {
    line.clear();
    std::uint8_t c = 0;
    while (line.size() < kMaxChunkLine) {
      const std::ptrdiff_t n = readRaw(&c, 1);
      if (n < 0) return false;
      if (n == 0) return failed("connection closed inside a chunk header");
      if (c == '\n') {
        line = std::string(trim(line));
        return true;
      }
      line += static_cast<char>(c);
    }
    return failed("chunk header too long");
  }

  std::ptrdiff_t readChunked(std::uint8_t* out, std::size_t capacity) {
    if (chunkLeft_ == 0) {
      if (lastChunkSeen_) return 0;
      std::string line;
      // From the second chunk on, the CRLF ending the previous chunk's data comes first and is
      // read as an empty line.
      if (inChunk_ && !readLine(line)) return -1;  // the CRLF closing the previous chunk
      if (!readLine(line)) return -1;
      // Chunk extensions after ';' are dropped: "1a;name=x" gives 0x1a, that is 26 bytes.
      const std::string_view size = trim(std::string_view(line).substr(0, line.find(';')));
      if (!parseNumber(size, chunkLeft_, 16)) return fail("bad chunk size");
      inChunk_ = true;
      if (chunkLeft_ == 0) {
        lastChunkSeen_ = true;
        return 0;  // trailers are not needed: the connection is closed anyway
      }
    }
    // Never reads past the current chunk, so the next size line stays in the stream.
    const std::ptrdiff_t n = readRaw(out, static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, capacity)));
    if (n == 0) return fail("connection closed inside a chunk");
    if (n > 0) chunkLeft_ -= static_cast<std::uint64_t>(n);
    return n;
  }

  bool parseHead(const std::string& head) {
    std::size_t pos = head.find("\r\n");
    const std::string_view statusLine(head.data(), pos);
    // The status code is the three characters after "HTTP/1.1 ": in "HTTP/1.1 404 Not Found",
    // positions 9 to 11 give 404.
    if (statusLine.substr(0, 5) != "HTTP/" || statusLine.size() < 12 ||
        !parseNumber(statusLine.substr(9, 3), status_))
      return failed("not an HTTP answer");
    for (pos += 2; pos < head.size();) {
      const std::size_t eol = head.find("\r\n", pos);
      const std::string_view line(head.data() + pos, eol - pos);
      pos = eol + 2;
      const std::size_t colon = line.find(':');
      // Lines with no colon are skipped rather than refused.
      if (colon == std::string_view::npos) continue;
      const std::string_view name = trim(line.substr(0, colon));
      const std::string_view value = trim(line.substr(colon + 1));
      headers_.emplace_back(name, value);
      if (iequals(name, "Transfer-Encoding")) {
        // Any coding other than identity is taken as chunked.
        chunked_ = !iequals(value, "identity");
      } else if (iequals(name, "Content-Length")) {
        // A repeated Content-Length is parsed again, and the last one stands.
        if (!parseNumber(value, contentLength_) || contentLength_ < 0) return failed("bad Content-Length");
      }
    }
    // Chunked framing wins over a Content-Length, which is then set aside.
    if (chunked_) contentLength_ = -1;
    return true;
  }

  TSocket socket_;
  unsigned readTimeoutMs_;
  TDeadline deadline_;
  std::vector<std::uint8_t> buffer_;
  // begin_ to end_ is the unread part of buffer_, holding body bytes that arrived with the head.
  std::size_t begin_ = 0, end_ = 0;
  int status_ = 0;
  THttpHeaders headers_;
  std::string error_;
  // -1 means no declared length: the body is chunked or runs until the server closes.
  std::int64_t contentLength_ = -1;
  std::uint64_t delivered_ = 0;
  bool chunked_ = false, inChunk_ = false, lastChunkSeen_ = false;
  std::uint64_t chunkLeft_ = 0;
};

}  // namespace

std::unique_ptr<IHttpResponse> TPosixHttpConnector::open(const TUrl& url, const THttpHeaders& headers,
                                                         const THttpTimeouts& timeouts, std::string& error) {
  if (url.scheme != "http") {
    error = "only plain http is supported";
    return nullptr;
  }
  const TDeadline deadline(timeouts.totalMs);
  // The connect time-out is clamped by the same deadline that later bounds sending and reading.
  TSocket socket = connectTo(url, deadline.clamp(timeouts.connectMs), error);
  if (socket.fd() < 0) return nullptr;
  auto response = std::make_unique<TSocketResponse>(std::move(socket), timeouts.readMs, deadline);
  // On failure the response, and the socket with it, is destroyed, and its error text goes to the
  // caller.
  if (!response->exchange(url, headers)) {
    error = response->error();
    return nullptr;
  }
  return response;
}

std::shared_ptr<IHttpTransport> makePlatformTransport() {
  return std::make_shared<THttpClient>(std::make_shared<TPosixHttpConnector>());
}

}  // namespace ws
