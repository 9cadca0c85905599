#pragma once
// The one HTTP GET the program needs, under both the vendor API requests and
// the package download. A transport is stateless between calls and may be
// used from several threads at once: every call builds its own connection.
#include <cstdint>
#include <memory>
#include <string>

#include "webapi/HttpUrl.h"

namespace ws {

struct THttpTimeouts {
  unsigned connectMs = 0;
  unsigned readMs = 0;  // longest wait for any single read of the answer
};

// Receives the body of a successful (2xx) answer, as it arrives.
class IHttpSink {
public:
  virtual ~IHttpSink() = default;
  // `total` is the announced length, or -1 when the server announces none.
  virtual void onBegin(std::int64_t total) = 0;
  virtual void onData(const std::uint8_t* data, std::size_t size) = 0;
  // Called once after onBegin, also when the transfer broke off.
  virtual void onEnd() = 0;
};

// Collects the body in memory: the API's answers are small.
class TMemorySink final : public IHttpSink {
public:
  void onBegin(std::int64_t) override {}
  void onData(const std::uint8_t* data, std::size_t size) override {
    body.append(reinterpret_cast<const char*>(data), size);
  }
  void onEnd() override {}
  std::string body;
};

struct THttpRequest {
  std::wstring url;     // as the caller built it; escaped at the boundary
  std::wstring accept;  // value of the Accept header; empty: none sent
  THttpTimeouts timeouts;
};

struct THttpResult {
  bool completed = false;  // an answer was received in full
  int status = 0;
  std::string error;       // why it did not complete, for diagnostics
  bool succeeded() const { return completed && status >= 200 && status < 300; }
};

class IHttpTransport {
public:
  virtual ~IHttpTransport() = default;
  // Follows redirects. Network failures and time-outs come back in the result;
  // an exception thrown by the sink passes through to the caller.
  virtual THttpResult get(const THttpRequest& request, IHttpSink& sink) = 0;
};

// --- What a platform adapter provides: one exchange, no redirects ---------
// Failures are results, never exceptions: background requests may still be
// running while the process ends, when a thrown exception can no longer be
// unwound and would abort the process.

class IHttpResponse {
public:
  virtual ~IHttpResponse() = default;
  virtual int status() const = 0;
  virtual std::string location() const = 0;       // raw header value or empty
  virtual std::int64_t contentLength() const = 0;  // -1 when not announced
  // Next bytes of the body: their count, 0 at its end, -1 on a failure or
  // time-out (error() then says what happened).
  virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t capacity) = 0;
  virtual std::string error() const = 0;
};

class IHttpConnector {
public:
  virtual ~IHttpConnector() = default;
  // Connects, sends GET for url.target and reads the answer's head. Null on
  // failure, with the reason in `error`.
  virtual std::unique_ptr<IHttpResponse> open(const TUrl& url, const std::string& accept,
                                              const THttpTimeouts& timeouts, std::string& error) = 0;
};

inline constexpr int kMaxRedirects = 10;

// IHttpTransport over a connector: escaping, redirects, streaming to the sink.
class THttpClient final : public IHttpTransport {
public:
  explicit THttpClient(std::shared_ptr<IHttpConnector> connector) : connector_(std::move(connector)) {}
  THttpResult get(const THttpRequest& request, IHttpSink& sink) override;

private:
  std::shared_ptr<IHttpConnector> connector_;
};

// The transport of this platform build (WinHTTP on Windows, sockets elsewhere).
std::shared_ptr<IHttpTransport> makePlatformTransport();

}  // namespace ws
