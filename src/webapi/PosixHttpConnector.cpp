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
#include <utility>
#include <vector>

namespace ws {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kMaxHeadSize = 64 * 1024;
constexpr char kUserAgent[] = "WebSetup";

class TSocket {
public:
  explicit TSocket(int fd = -1) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  TSocket(TSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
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

void waitFor(int fd, short events, unsigned timeoutMs, const char* what) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs == 0 ? -1 : static_cast<int>(timeoutMs));
    if (r > 0) return;
    if (r == 0) throw EHttpError(std::string(what) + " timed out");
    if (errno != EINTR) throw EHttpError(std::string(what) + " failed");
  }
}

TSocket connectOne(const addrinfo& ai, unsigned timeoutMs) {
  TSocket s(::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol));
  if (s.fd() < 0) throw EHttpError("socket failed");
  ::fcntl(s.fd(), F_SETFL, ::fcntl(s.fd(), F_GETFL) | O_NONBLOCK);
  if (::connect(s.fd(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) throw EHttpError(std::string("connect: ") + std::strerror(errno));
    waitFor(s.fd(), POLLOUT, timeoutMs, "connect");
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) throw EHttpError(std::string("connect: ") + std::strerror(err));
  }
  return s;
}

TSocket connectTo(const TUrl& url, unsigned timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  TAddrInfo ai;
  const std::string port = std::to_string(url.port);
  if (::getaddrinfo(url.host.c_str(), port.c_str(), &hints, &ai.list) != 0) throw EHttpError("host not found");
  std::string lastError = "no address";
  for (const addrinfo* p = ai.list; p; p = p->ai_next) {
    try {
      return connectOne(*p, timeoutMs);
    } catch (const EHttpError& e) {
      lastError = e.what();
    }
  }
  throw EHttpError(lastError);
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
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

class TSocketResponse final : public IHttpResponse {
public:
  TSocketResponse(TSocket socket, unsigned readTimeoutMs)
      : socket_(std::move(socket)), readTimeoutMs_(readTimeoutMs), buffer_(kBufferSize) {}

  void sendRequest(const TUrl& url, const std::string& accept) {
    const bool v6 = url.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + url.host + "]" : url.host;
    if (url.port != 80) host += ":" + std::to_string(url.port);
    std::string head = "GET " + url.target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!accept.empty()) head += "Accept: " + accept + "\r\n";
    head += std::string("User-Agent: ") + kUserAgent + "\r\nConnection: close\r\n\r\n";
    std::size_t sent = 0;
    while (sent < head.size()) {
      waitFor(socket_.fd(), POLLOUT, readTimeoutMs_, "send");
      const ssize_t n = ::send(socket_.fd(), head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) throw EHttpError("send failed");
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
  }

  void readHead() {
    std::string head;
    for (;;) {
      const std::size_t end = head.find("\r\n\r\n");
      if (end != std::string::npos) {
        // What followed the head is the start of the body.
        const std::string rest = head.substr(end + 4);
        std::copy(rest.begin(), rest.end(), buffer_.begin());
        begin_ = 0;
        end_ = rest.size();
        head.resize(end + 2);
        break;
      }
      if (head.size() > kMaxHeadSize) throw EHttpError("answer head too long");
      const std::size_t n = receive(buffer_.data(), buffer_.size());
      if (n == 0) throw EHttpError("connection closed before the answer");
      head.append(reinterpret_cast<const char*>(buffer_.data()), n);
    }
    parseHead(head);
  }

  int status() const override { return status_; }
  std::string location() const override { return location_; }
  std::int64_t contentLength() const override { return contentLength_; }

  std::size_t read(std::uint8_t* out, std::size_t capacity) override {
    if (chunked_) return readChunked(out, capacity);
    if (contentLength_ >= 0) {
      const auto left = static_cast<std::uint64_t>(contentLength_) - delivered_;
      if (left == 0) return 0;
      const std::size_t n = readRaw(out, static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity)));
      if (n == 0) throw EHttpError("connection closed before the end of the body");
      delivered_ += n;
      return n;
    }
    return readRaw(out, capacity);  // ends when the server closes
  }

private:
  std::size_t receive(std::uint8_t* out, std::size_t capacity) {
    for (;;) {
      waitFor(socket_.fd(), POLLIN, readTimeoutMs_, "read");
      const ssize_t n = ::recv(socket_.fd(), out, capacity, 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EAGAIN && errno != EINTR) throw EHttpError("connection reset");
    }
  }

  // Buffered bytes first, then straight from the socket.
  std::size_t readRaw(std::uint8_t* out, std::size_t capacity) {
    if (begin_ < end_) {
      const std::size_t n = std::min(capacity, end_ - begin_);
      std::memcpy(out, buffer_.data() + begin_, n);
      begin_ += n;
      return n;
    }
    return receive(out, capacity);
  }

  std::string readLine() {
    std::string line;
    std::uint8_t c = 0;
    while (line.size() < 1024) {
      if (readRaw(&c, 1) == 0) throw EHttpError("connection closed inside a chunk header");
      if (c == '\n') return std::string(trim(line));
      line += static_cast<char>(c);
    }
    throw EHttpError("chunk header too long");
  }

  std::size_t readChunked(std::uint8_t* out, std::size_t capacity) {
    if (chunkLeft_ == 0) {
      if (lastChunkSeen_) return 0;
      if (inChunk_) readLine();  // the CRLF closing the previous chunk
      const std::string line = readLine();
      const std::string_view size = trim(std::string_view(line).substr(0, line.find(';')));
      if (!parseNumber(size, chunkLeft_, 16)) throw EHttpError("bad chunk size");
      inChunk_ = true;
      if (chunkLeft_ == 0) {
        lastChunkSeen_ = true;
        return 0;  // trailers are not needed: the connection is closed anyway
      }
    }
    const std::size_t n = readRaw(out, static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, capacity)));
    if (n == 0) throw EHttpError("connection closed inside a chunk");
    chunkLeft_ -= n;
    return n;
  }

  void parseHead(const std::string& head) {
    std::size_t pos = head.find("\r\n");
    const std::string_view statusLine(head.data(), pos);
    if (statusLine.substr(0, 5) != "HTTP/" || statusLine.size() < 12 ||
        !parseNumber(statusLine.substr(9, 3), status_))
      throw EHttpError("not an HTTP answer");
    pos += 2;
    while (pos < head.size()) {
      const std::size_t eol = head.find("\r\n", pos);
      const std::string_view line(head.data() + pos, eol - pos);
      pos = eol + 2;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = trim(line.substr(0, colon));
      const std::string_view value = trim(line.substr(colon + 1));
      if (iequals(name, "Location")) {
        location_ = std::string(value);
      } else if (iequals(name, "Transfer-Encoding")) {
        chunked_ = !iequals(value, "identity");
      } else if (iequals(name, "Content-Length")) {
        if (!parseNumber(value, contentLength_) || contentLength_ < 0) throw EHttpError("bad Content-Length");
      }
    }
    if (chunked_) contentLength_ = -1;
  }

  TSocket socket_;
  unsigned readTimeoutMs_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  int status_ = 0;
  std::string location_;
  std::int64_t contentLength_ = -1;
  std::uint64_t delivered_ = 0;
  bool chunked_ = false, inChunk_ = false, lastChunkSeen_ = false;
  std::uint64_t chunkLeft_ = 0;
};

}  // namespace

std::unique_ptr<IHttpResponse> TPosixHttpConnector::open(const TUrl& url, const std::string& accept,
                                                         const THttpTimeouts& timeouts) {
  if (url.scheme != "http") throw EHttpError("only plain http is supported");
  auto response = std::make_unique<TSocketResponse>(connectTo(url, timeouts.connectMs), timeouts.readMs);
  response->sendRequest(url, accept);
  response->readHead();
  return response;
}

std::shared_ptr<IHttpTransport> makePlatformTransport() {
  return std::make_shared<THttpClient>(std::make_shared<TPosixHttpConnector>());
}

}  // namespace ws
