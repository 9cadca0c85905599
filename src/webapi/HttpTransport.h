#pragma once
// The one HTTP GET the program needs, under both the vendor API requests and
// the package download. A transport is stateless between calls and may be
// used from several threads at once: every call builds its own connection.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "webapi/HttpUrl.h"

namespace ws {

struct THttpTimeouts {
  unsigned connectMs = 0;
  unsigned readMs = 0;   // longest wait for any single read of the answer
  unsigned totalMs = 0;  // the whole exchange, redirects included; 0: no limit
};

// The end of a time budget; a budget of 0 never ends.
class TDeadline {
public:
  explicit TDeadline(unsigned budgetMs)
      : limited_(budgetMs > 0), end_(Clock::now() + std::chrono::milliseconds(budgetMs)) {}
  bool passed() const { return limited_ && Clock::now() >= end_; }
  // `waitMs` cut to what is left; never 0 (which means "no limit") while limited.
  unsigned clamp(unsigned waitMs) const {
    if (!limited_) return waitMs;
    // Rounded up, so that a wait cut to it ends only once the budget is spent.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    const unsigned leftMs = left <= 0 ? 1u : static_cast<unsigned>(std::min<long long>(left, UINT32_MAX));
    return waitMs == 0 ? leftMs : std::min(waitMs, leftMs);
  }
  THttpTimeouts clamp(const THttpTimeouts& t) const {
    return {clamp(t.connectMs), clamp(t.readMs), limited_ ? clamp(0u) : 0u};
  }

private:
  using Clock = std::chrono::steady_clock;
  bool limited_;
  Clock::time_point end_;
};

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What a sink may look at before the body of a 2xx answer.
struct THttpHead {
  int status = 0;
  std::int64_t contentLength = -1;
  std::string etag, lastModified, contentRange;
};

// Receives the body of a successful (2xx) answer, as it arrives.
class IHttpSink {
public:
  virtual ~IHttpSink() = default;
  // Before onBegin; throwing here refuses the answer without reading its body.
  virtual void onHead(const THttpHead&) {}
  // `total` is the announced length, or -1 when the server announces none.
  virtual void onBegin(std::int64_t total) = 0;
  virtual void onData(const std::uint8_t* data, std::size_t size) = 0;
  // Called once after onBegin, also when the transfer broke off.
  virtual void onEnd() = 0;
};

// Collects the body in memory: the API's answers are small, and one that
// would pass `limit` is refused as soon as that shows.
class TMemorySink final : public IHttpSink {
public:
  struct TTooLong {};  // thrown by the sink; passes through the transport

  explicit TMemorySink(std::size_t limit = std::numeric_limits<std::size_t>::max()) : limit_(limit) {}
  void onBegin(std::int64_t total) override {
    if (total > 0 && static_cast<std::uint64_t>(total) > limit_) throw TTooLong();
  }
  void onData(const std::uint8_t* data, std::size_t size) override {
    if (size > limit_ - body.size()) throw TTooLong();
    body.append(reinterpret_cast<const char*>(data), size);
  }
  void onEnd() override {}
  std::string body;

private:
  std::size_t limit_;
};

struct THttpRequest {
  std::wstring url;     // as the caller built it; escaped at the boundary
  std::wstring accept;  // value of the Accept header; empty: none sent
  THttpTimeouts timeouts;
  THttpHeaders headers{};  // more request headers, sent on every hop
};

struct THttpResult {
  bool completed = false;  // an answer was received in full
  int status = 0;
  std::string error;       // why it did not complete, for diagnostics
  bool deadlinePassed = false;  // it failed because timeouts.totalMs ran out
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
  // Raw value of a header of the answer (name in any case), empty when absent.
  virtual std::string header(const std::string& name) const = 0;
  virtual std::int64_t contentLength() const = 0;  // -1 when not announced
  // Next bytes of the body: their count, 0 at its end, -1 on a failure or
  // time-out (error() then says what happened).
  virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t capacity) = 0;
  virtual std::string error() const = 0;
};

class IHttpConnector {
public:
  virtual ~IHttpConnector() = default;
  // Connects, sends GET for url.target with `headers` and reads the answer's
  // head, all within timeouts.totalMs when it is set; later reads of the body
  // keep to the same budget. Null on failure, with the reason in `error`.
  virtual std::unique_ptr<IHttpResponse> open(const TUrl& url, const THttpHeaders& headers,
                                              const THttpTimeouts& timeouts, std::string& error) = 0;
};

inline constexpr int kMaxRedirects = 10;
inline constexpr char kRefusedDowngrade[] = "a redirect from https to http is refused";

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
